// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/CGIProgram.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>

#include "core/Log.h"
#include "core/PrintWriter.h"
#include "core/Process.h"
#include "web/http/ByteSource.h"
#include "web/http/DocumentRoot.h"
#include "web/http/HTTPRequest.h"

// Answers a POST by running a program from below directory_. programFor turns the URI into the
// program's path, and run then takes that path, reads the body whole, builds the environment and
// passes data both ways until the program ends its output. The body comes first because
// CONTENT_LENGTH has to be the number of bytes really received, which can be less than the client
// announced.
CGIProgram::CGIProgram(const std::string& directory) : directory_(directory) {}

std::string CGIProgram::programFor(const std::string& uri) const {
    // The query is cut off before the test for "=", so "/cgi-bin/a?x=1" is looked up as
    // "/cgi-bin/a" and is not refused for its parameters.
    std::string path = uri.substr(0, uri.find('?'));
    // The program goes to env as its command, which must not look like an
    // assignment.
    if (path.find('=') != std::string::npos) return "";
    std::string program = directory_ + "/" + path;
    struct stat st;
    return ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? program : "";
}

std::vector<std::string> CGIProgram::environment(const HTTPRequest& request, size_t bodyLength, const Peer& peer) {
    const std::string& uri = request.uri();
    size_t query = uri.find('?');
    std::vector<std::string> env = {
        "GATEWAY_INTERFACE=CGI/1.1",
        "SERVER_SOFTWARE=Spindrake/" SPINDRAKE_VERSION,
        "SERVER_PROTOCOL=" + request.protocol(),
        "SERVER_PORT=" + std::to_string(peer.serverPort),
        "REQUEST_METHOD=" + request.method(),
        "SCRIPT_NAME=" + uri.substr(0, query),
        "QUERY_STRING=" + (query == std::string::npos ? std::string() : uri.substr(query + 1)),
        "CONTENT_LENGTH=" + std::to_string(bodyLength),
        "REMOTE_ADDR=" + peer.clientAddress,
        "PATH=/usr/local/bin:/usr/bin:/bin",
    };
    std::string host = DocumentRoot::hostDirectoryName(request.host());
    // A Host value that is no plain name leaves SERVER_NAME out altogether.
    if (!host.empty()) env.push_back("SERVER_NAME=" + host);
    if (!request.contentType().empty()) env.push_back("CONTENT_TYPE=" + request.contentType());
    return env;
}

std::string CGIProgram::readBody(ByteSource& in, int contentLength, int totalSeconds) {
    using Clock = std::chrono::steady_clock;
    // A negative length counts as 0; cast directly to size_t it would become a huge number.
    size_t want = contentLength > 0 ? static_cast<size_t>(contentLength) : 0;
    if (want > kMaxBody) want = kMaxBody;
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(totalSeconds);
    std::string body;
    body.reserve(want);
    while (body.size() < want) {
        long long waitMs = kWaitSeconds * 1000LL;
        if (totalSeconds > 0) {
            long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            // The shorter limit holds: with totalSeconds 90 and 75 seconds gone, left is 15000 ms
            // and replaces the usual 60000.
            waitMs = std::min(waitMs, left);
        }
        if (!in.waitForInput(static_cast<int>(waitMs))) break;
        int c = in.read();
        // End of input, like both time limits, returns the bytes read so far and is no error.
        if (c < 0) break;
        body.push_back(static_cast<char>(c));
    }
    return body;
}

void CGIProgram::run(const std::string& program, const HTTPRequest& request, ByteSource& in, PrintWriter& writer,
                     const Peer& peer) const {
    std::string body = readBody(in, request.contentLength());
    // env -i starts the program with nothing but the variables given.
    Process process(kEnvProgram);
    process.addPlainArg("-i");
    for (const std::string& variable : environment(request, body.size(), peer)) process.addPlainArg(variable);
    process.addPlainArg(program);
    process.logCommandLine();
    process.start(nullptr, false);
    writer.write("HTTP/1.0 200 OK\n");
    size_t fed = 0;
    // With nothing to feed, the program must see the end of its input at once, or one that reads
    // to the end would wait.
    if (body.empty()) process.closeStdin();
    char buffer[4096];
    // Input and output are served in the same loop, because a program may fill its output pipe
    // before it has read all of the body; feeding everything first could leave both sides waiting.
    // The loop ends with the output, on a read error, or after kWaitSeconds without any activity.
    for (;;) {
        Process::IoReady ready = process.waitForIo(Process::OUTPUT | Process::INPUT, kWaitSeconds);
        if (ready.timedOut) break;
        if (ready.output) {
            ssize_t n = process.readStdout(buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EAGAIN)) break;
            if (n > 0) {
                debugf("POST2", "n = %ld", static_cast<long>(n));
                writer.write(buffer, 0, static_cast<size_t>(n));
            }
        }
        if (ready.input) {
            // A program that closed its input takes no more of the body.
            bool closed = ready.inputClosed;
            ssize_t n = closed ? 0 : process.writeStdin(body.data() + fed, body.size() - fed);
            if (n > 0) fed += static_cast<size_t>(n);
            debugf("POST2", "i = %lu", static_cast<unsigned long>(fed));
            // Closing tells the program that the body is complete. After a failed write only the
            // feeding stops; its output is still passed on.
            if (closed || fed == body.size() || (n < 0 && errno != EAGAIN)) process.closeStdin();
        }
    }
}
