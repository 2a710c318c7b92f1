// SPDX-License-Identifier: GPL-2.0-or-later
// spindrake-client: uploads files and audio tracks into a session of a
// Spindrake server, links files the server offers, lists its export
// directory, and burns, blanks and reads discs on its writers, from a
// shell.

#include <csignal>
#include <cstdio>

#include "ClientOptions.h"
#include "ClientSession.h"
#include "DiscCommands.h"
#include "JsonLine.h"
#include "Refusals.h"
#include "TreeUpload.h"

namespace {

// Uploads, links and lists without a disc job.
int transfer(const ClientOptions& options) {
    ClientSession session(options);
    if (!options.uploads.empty() || !options.tracks.empty() || !options.serverLinks.empty()) {
        session.openSession(options.session, options.resume);
        session.fill({}, {});
    }
    for (const std::string& dir : options.lists) {
        ClientConnection::Reply reply = session.command("list " + TreeUpload::encode(dir), "list " + dir);
        for (const std::string& line : reply.lines)
            if (line.rfind("HINT ", 0) == 0) std::printf("%s\n", line.substr(5).c_str());
    }
    session.quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A server that drops an SSL connection must end the client with its
    // error, not with SIGPIPE from inside the TLS library's write.
    std::signal(SIGPIPE, SIG_IGN);
    ClientOptions options;
    int status = options.parse(argc, argv);
    if (status >= 0) return status;
    try {
        if (options.command == "burn") return DiscCommands::burn(options);
        if (options.command == "blank") return DiscCommands::blank(options);
        if (options.command == "copy") return DiscCommands::copy(options);
        if (options.command == "read-image") return DiscCommands::readImage(options);
        if (options.command == "image") return DiscCommands::image(options);
        if (options.command == "status") return DiscCommands::status(options);
        return transfer(options);
    } catch (const ClientError& e) {
        std::string reason = Refusals::explain(e.what());
        if (options.json) {
            JsonLine json;
            json.add("event", "result").add("ok", false).add("error", e.what());
            if (!reason.empty()) json.add("reason", reason);
            json.print();
        }
        std::fflush(stdout);
        std::fprintf(stderr, "spindrake-client: error: %s\n", e.what());
        if (!reason.empty()) std::fprintf(stderr, "spindrake-client: %s\n", reason.c_str());
        return 1;
    }
}
