// SPDX-License-Identifier: GPL-2.0-or-later
#include "ClientSession.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <termios.h>

#include "ClientOptions.h"
#include "Progress.h"
#include "TreeUpload.h"

namespace {

std::string password() {
    if (const char* p = std::getenv("SPINDRAKE_PASSWORD")) return p;
    FILE* tty = std::fopen("/dev/tty", "r+e");
    if (tty == nullptr) throw ClientError("no terminal to ask for the password (set SPINDRAKE_PASSWORD)");
    std::fputs("Password: ", tty);
    std::fflush(tty);
    struct termios saved, quiet;
    bool echoOff = ::tcgetattr(::fileno(tty), &saved) == 0;
    if (echoOff) {
        quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(::fileno(tty), TCSAFLUSH, &quiet);
    }
    char line[512] = "";
    bool read = std::fgets(line, sizeof line, tty) != nullptr;
    if (echoOff) ::tcsetattr(::fileno(tty), TCSAFLUSH, &saved);
    std::fputc('\n', tty);
    std::fclose(tty);
    if (!read) throw ClientError("no password given");
    line[std::strcspn(line, "\r\n")] = '\0';
    std::string result = line;
    std::memset(line, 0, sizeof line);
    return result;
}

std::string audioType(const std::string& path) {
    size_t dot = path.rfind('.');
    std::string suffix = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (suffix != "wav" && suffix != "mp3" && suffix != "ogg")
        throw ClientError("not an audio track (.wav, .mp3 or .ogg): " + path);
    return suffix;
}

// "A=B" gives A and B; "A" gives A and "".
std::pair<std::string, std::string> splitPair(const std::string& text) {
    size_t eq = text.find('=');
    return {text.substr(0, eq), eq == std::string::npos ? "" : text.substr(eq + 1)};
}

}  // namespace

ClientSession::ClientSession(const ClientOptions& options)
    : options_(options), connection_(options.host, options.port, options.ssl) {
    check(connection_.greeting(), "connect");
    command("setProtocol " + std::to_string(kProtocolLevel), "setProtocol");
    if (!options.user.empty()) {
        std::string secret = password();
        command("login " + TreeUpload::encode(options.user) + " " + TreeUpload::encode(secret), "login");
    }
}

void ClientSession::check(const ClientConnection::Reply& reply, const std::string& what) {
    if (!reply.ok()) throw ClientError(what + ": " + reply.final);
}

ClientConnection::Reply ClientSession::command(const std::string& line, const std::string& what) {
    ClientConnection::Reply reply = connection_.command(line);
    check(reply, what);
    return reply;
}

ClientConnection::Reply ClientSession::openSession(const std::string& id, bool resume) {
    std::string word = resume ? "openSession" : "newSession";
    ClientConnection::Reply reply = command(word + (id.empty() ? "" : " " + TreeUpload::encode(id)), word);
    for (const std::string& line : reply.lines)
        if (!options_.quiet) std::fprintf(stderr, "%s\n", line.c_str());
    return reply;
}

void ClientSession::upload(const std::vector<std::pair<std::string, std::string>>& trees,
                           const std::vector<std::string>& audioTracks, const std::vector<std::string>& imageTracks) {
    std::vector<std::vector<TreeUpload::Entry>> scanned;
    long long bytes = 0, files = 0;
    for (const auto& tree : trees) {
        scanned.push_back(TreeUpload::scan(tree.first, tree.second));
        TreeUpload::checkLines(scanned.back());
        for (const TreeUpload::Entry& e : scanned.back()) bytes += e.size, ++files;
    }
    for (const std::string& track : audioTracks) audioType(track);
    for (const auto* list : {&audioTracks, &imageTracks})
        for (const std::string& track : *list) bytes += TreeUpload::scan(track, "t").front().size, ++files;
    if (files == 0) return;
    FILE* progressOut = options_.quiet ? std::fopen("/dev/null", "we") : stderr;
    Progress progress(bytes, files, progressOut != nullptr ? progressOut : stderr);
    for (const auto& tree : scanned) TreeUpload::send(connection_, tree, progress);
    for (const std::string& track : audioTracks) sendTrack(audioType(track), track, progress);
    for (const std::string& track : imageTracks) sendTrack("image", track, progress);
    progress.finish();
    if (progressOut != nullptr && progressOut != stderr) std::fclose(progressOut);
}

void ClientSession::fill(std::vector<std::pair<std::string, std::string>> trees,
                         const std::vector<std::string>& imageTracks) {
    for (const std::string& tree : options_.uploads) trees.push_back(splitPair(tree));
    upload(trees, options_.tracks, imageTracks);
    for (const std::string& link : options_.links) {
        auto pair = splitPair(link);
        std::string name = pair.second.empty() ? TreeUpload::baseName(pair.first) : pair.second;
        command("linkFile " + TreeUpload::encode(pair.first) + " " + TreeUpload::encode(name), pair.first);
    }
}

void ClientSession::sendTrack(const std::string& type, const std::string& path, Progress& progress) {
    std::vector<TreeUpload::Entry> file = TreeUpload::scan(path, "track");
    FILE* in = std::fopen(path.c_str(), "rbe");
    if (in == nullptr) throw ClientError("cannot read " + path);
    std::vector<char> block(256 * 1024);
    long long left = file.front().size;
    try {
        connection_.sendLine("putTrack " + type + " " + std::to_string(left));
        while (left > 0) {
            size_t n = std::fread(block.data(), 1, std::min<size_t>(block.size(), static_cast<size_t>(left)), in);
            // a file that shrank meanwhile is filled up, so the server stays in step
            if (n == 0) {
                n = std::min<size_t>(block.size(), static_cast<size_t>(left));
                std::fill(block.begin(), block.begin() + static_cast<long>(n), '\0');
            }
            connection_.sendBytes(block.data(), n);
            left -= static_cast<long long>(n);
            progress.add(static_cast<long long>(n));
        }
    } catch (...) {
        std::fclose(in);
        throw;
    }
    std::fclose(in);
    check(connection_.readReply(), path);
    progress.fileDone(path);
}

void ClientSession::quit() {
    connection_.sendLine("quit");
}
