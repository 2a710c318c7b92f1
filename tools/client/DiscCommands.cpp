// SPDX-License-Identifier: GPL-2.0-or-later
#include "DiscCommands.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ClientOptions.h"
#include "ClientSession.h"
#include "ImageReceiver.h"
#include "JobFollower.h"
#include "JobProgress.h"
#include "JobRunner.h"
#include "ServerLine.h"
#include "StatusPage.h"
#include "TreeUpload.h"

namespace {

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isImageFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || path.size() < 4) return false;
    std::string suffix = path.substr(path.size() - 4);
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".iso";
}

void optionCommands(ClientSession& session, const ClientOptions& options, bool burning) {
    std::vector<std::string> lines;
    if (options.speed > 0) lines.push_back("setSpeed " + std::to_string(options.speed));
    if (!options.medium.empty()) lines.push_back("setMedium " + TreeUpload::encode(options.medium));
    if (burning) {
        if (options.copies > 0) lines.push_back("setCopies " + std::to_string(options.copies));
        if (options.verify) lines.push_back("setVerify");
        if (!options.protectKey.empty()) lines.push_back("setWriteProtection " + options.protectKey);
        if (options.laserOff) lines.push_back("setLaserOff");
        if (options.rejectEmpty) lines.push_back("setRejectEmptyCD");
        if (options.rejectWithoutId) lines.push_back("setRejectWithoutUserID");
        // the server leaves a disc open unless told to close it
        if (!options.multi) lines.push_back("setCloseCD");
    }
    if (!options.volumeId.empty()) lines.push_back("setVolumeID " + TreeUpload::encode(options.volumeId));
    if (options.joliet) lines.push_back("setJoliet");
    if (options.rockRidge) lines.push_back("setRockRidge");
    if (!options.bootImage.empty()) lines.push_back("setBootImage " + TreeUpload::encode(options.bootImage));
    for (const std::string& line : lines) session.command(line, line.substr(0, line.find(' ')));
}

// Runs the job to its final reply; throws on ERR.
std::string follow(ClientSession& session, const ClientOptions& options, const std::string& command,
                   JobProgress& progress, const JobRunner::LineHook& hook = nullptr) {
    JobFollower::Answers answers = options.answers;
    answers.interactive = !answers.cancelOnQuestion && JobRunner::terminalAvailable();
    JobFollower follower(answers, progress, ClientSession::kProtocolLevel);
    {
        JobRunner runner(session.connection(), follower, progress, answers.interactive);
        runner.run(command, hook);
    }
    std::string word = command.substr(0, command.find(' '));
    if (!follower.succeeded()) throw ClientError(word + ": ERR " + follower.result());
    return follower.result();
}

void done(ClientSession& session, const std::string& command, const std::string& result) {
    std::printf("%s: OK %s\n", command.c_str(), result.c_str());
    std::fflush(stdout);
    session.quit();
}

// The value of a "HINT name N" line of a reply, -1 without one.
int hintNumber(const ClientConnection::Reply& reply, const std::string& name) {
    for (const std::string& line : reply.lines) {
        ServerLine parsed = ServerLine::parse(line, ClientSession::kProtocolLevel);
        if (parsed.kind == ServerLine::HINT && parsed.text.compare(0, name.size() + 1, name + " ") == 0)
            return std::atoi(parsed.text.c_str() + name.size() + 1);
    }
    return -1;
}

std::string sanitised(std::string text) {
    for (char& c : text)
        if (c == '/' || c == '-') c = '_';
    return text;
}

}  // namespace

int DiscCommands::burn(const ClientOptions& options) {
    const std::string& source = options.arguments[0];
    bool directory = isDirectory(source);
    if (!directory && !isImageFile(source)) throw ClientError("burn takes a directory or an .iso image: " + source);
    ClientSession session(options);
    session.openSession(options.session, options.resume);
    if (directory)
        session.fill({{source, ""}}, {});
    else
        session.fill({}, {source});
    optionCommands(session, options, true);
    std::string command = "burnSession";
    if (options.multi) command += " multi";
    if (options.offline) command += " offline";
    JobProgress progress(stderr, options.quiet, options.toolOutput, "writing");
    std::string result = follow(session, options, command, progress);
    if (options.offline) progress.message("the server writes the disc without the client from here on");
    done(session, "burnSession", result);
    return 0;
}

int DiscCommands::blank(const ClientOptions& options) {
    std::string mode = options.arguments.empty() ? "fast" : options.arguments[0];
    ClientSession session(options);
    optionCommands(session, options, false);
    JobProgress progress(stderr, options.quiet, options.toolOutput, "blanking");
    std::string result = follow(session, options, "blank " + mode, progress);
    done(session, "blank", result);
    return 0;
}

int DiscCommands::copy(const ClientOptions& options) {
    ClientSession session(options);
    optionCommands(session, options, true);
    JobProgress progress(stderr, options.quiet, options.toolOutput, "copying");
    std::string result = follow(session, options, "burnCopy", progress);
    done(session, "burnCopy", result);
    return 0;
}

int DiscCommands::readImage(const ClientOptions& options) {
    if (options.user.empty())
        throw ClientError("read-image needs --user: the session of an anonymous connection is removed when it ends");
    std::string id = options.session;
    if (id.empty()) {
        id = TreeUpload::baseName(options.arguments[0]);
        if (id.size() > 4 && id.compare(id.size() - 4, 4, ".iso") == 0) id.resize(id.size() - 4);
    }
    ClientSession session(options);
    ClientConnection::Reply opened = session.openSession(id, options.resume);
    int track = options.resume ? std::max(0, hintNumber(opened, "tracks")) + 1 : 1;
    optionCommands(session, options, false);
    JobProgress progress(stderr, options.quiet, options.toolOutput, "reading");
    std::string result = follow(session, options, "readImage", progress);
    char trackName[32];
    std::snprintf(trackName, sizeof trackName, "track%03d.iso", track);
    std::printf(
        "readImage: OK %s\n"
        "The image lies on the server in the session \"%s\" of %s: %s/%s in the server's\n"
        "spool directory. The command protocol has no command that sends a session file\n"
        "back, so %s was not written.\n",
        result.c_str(), id.c_str(), options.user.c_str(), (sanitised(options.user) + "-" + sanitised(id)).c_str(),
        trackName, options.arguments[0].c_str());
    std::fflush(stdout);
    session.quit();
    return 0;
}

int DiscCommands::image(const ClientOptions& options) {
    const std::string& source = options.arguments[0];
    const std::string& out = options.arguments[1];
    if (!isDirectory(source)) throw ClientError("image takes a directory: " + source);
    ClientSession session(options);
    session.openSession(options.session, options.resume);
    session.fill({{source, ""}}, {});
    optionCommands(session, options, false);
    // the image is written beside its place and renamed when complete
    std::string part = out + ".part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw ClientError("cannot write " + part + ": " + std::strerror(errno));
    ImageReceiver receiver(fd);
    ClientConnection& connection = session.connection();
    std::vector<char> sector(ImageReceiver::kSectorSize);
    auto hook = [&](const std::string& text) {
        ServerLine line = ServerLine::parse(text, ClientSession::kProtocolLevel);
        if (line.kind != ServerLine::NUMBERED || (line.code != 701 && line.code != 702)) return false;
        if (line.code == 702) {
            receiver.placeholder(line.text);
            return true;
        }
        long long n = ImageReceiver::sectorNumber(line.text);
        connection.readBytes(sector.data(), sector.size());
        receiver.sector(n, sector.data());
        return true;
    };
    JobProgress progress(stderr, options.quiet, options.toolOutput, "making image");
    std::string result;
    try {
        result = follow(session, options, "createImage", progress, hook);
        if (::close(fd) != 0) throw ClientError("cannot write " + part + ": " + std::strerror(errno));
        fd = -1;
        if (::rename(part.c_str(), out.c_str()) != 0)
            throw ClientError("cannot rename " + part + " to " + out + ": " + std::strerror(errno));
    } catch (...) {
        if (fd >= 0) ::close(fd);
        ::unlink(part.c_str());
        throw;
    }
    std::printf("createImage: OK %s\n%s: %lld sectors (%.1f MiB)\n", result.c_str(), out.c_str(), receiver.sectors(),
                static_cast<double>(receiver.sectors()) * ImageReceiver::kSectorSize / 1048576.0);
    if (!receiver.placeholders().empty())
        std::printf("%zu placeholder files were not sent; their %lld sectors hold zeros:\n",
                    receiver.placeholders().size(), receiver.zeroSectors());
    for (const std::string& placeholder : receiver.placeholders()) std::printf("  %s\n", placeholder.c_str());
    std::fflush(stdout);
    session.quit();
    return 0;
}

int DiscCommands::status(const ClientOptions& options) {
    {
        ClientConnection connection(options.host, options.port, options.ssl);
        const ClientConnection::Reply& greeting = connection.greeting();
        for (const std::string& text : greeting.lines) {
            ServerLine line = ServerLine::parse(text, ClientSession::kProtocolLevel);
            std::printf("%s%s\n", line.kind == ServerLine::HINT ? "offers: " : "", line.text.c_str());
        }
        std::printf("%s\n", greeting.final.c_str());
        connection.sendLine("quit");
    }
    std::string body;
    int code = StatusPage::fetch(options.host, options.port, StatusPage::kPath, body);
    std::string address = "http://" + options.host + ":" + std::to_string(options.port) + StatusPage::kPath;
    std::vector<StatusPage::Writer> writers = code == 200 ? StatusPage::writers(body)
                                                          : std::vector<StatusPage::Writer>();
    if (writers.empty()) {
        std::string answer = code == 200 ? "shows no writers"
                             : code == 0 ? "gives no answer"
                                         : "answers HTTP " + std::to_string(code);
        std::printf("The server's status (%s) %s.\n", address.c_str(), answer.c_str());
        return 0;
    }
    std::printf("Writers (from %s):\n", address.c_str());
    for (const StatusPage::Writer& w : writers)
        std::printf("  %s  %s [%s]: %s%s%s; %d waiting\n", w.number.c_str(), w.description.c_str(), w.media.c_str(),
                    w.state.c_str(), w.detail.empty() ? "" : ", ", w.detail.c_str(), w.queueLength);
    return 0;
}
