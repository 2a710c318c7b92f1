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
#include "Refusals.h"
#include "ServerLine.h"
#include "TreeUpload.h"

namespace {

// Carries the client's side of a connection from greeting to quit. The constructor checks the
// greeting, announces the protocol level and logs in when a user is set; openSession() then makes
// or resumes the session that fill() and upload() put files into, and quit() comes last. A refusal
// reported by the server becomes a ClientError through check(), so callers see only replies that
// succeeded. The greeting stays at hand, and offers() looks capabilities up in it so that tracks
// the server cannot take are refused before any data is sent.
std::string password() {
    // A variable that is set wins even when it is empty, and no terminal is needed then.
    if (const char* p = std::getenv("SPINDRAKE_PASSWORD")) return p;
    // The terminal is opened directly, so the prompt works with standard input and output
    // redirected.
    FILE* tty = std::fopen("/dev/tty", "r+e");
    if (tty == nullptr) throw ClientError("no terminal to ask for the password (set SPINDRAKE_PASSWORD)");
    std::fputs("Password: ", tty);
    // Besides showing the prompt, the flush is required by C between writing to and reading from
    // one stream.
    std::fflush(tty);
    struct termios saved, quiet;
    // If the settings cannot be read, the password is still asked for, but echo stays as it is and
    // nothing is restored later.
    bool echoOff = ::tcgetattr(::fileno(tty), &saved) == 0;
    if (echoOff) {
        quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(::fileno(tty), TCSAFLUSH, &quiet);
    }
    char line[512] = "";
    bool read = std::fgets(line, sizeof line, tty) != nullptr;
    // Echo comes back before the result is looked at, so a failed read does not leave the terminal
    // silent.
    if (echoOff) ::tcsetattr(::fileno(tty), TCSAFLUSH, &saved);
    // The user's own Enter was not echoed, so the line break is written here.
    std::fputc('\n', tty);
    std::fclose(tty);
    // Only end of input or a read error ends up here; a bare Enter gives an empty password.
    if (!read) throw ClientError("no password given");
    line[std::strcspn(line, "\r\n")] = '\0';
    std::string result = line;
    std::memset(line, 0, sizeof line);
    return result;
}

// The lower-cased suffix doubles as the type word of putTrack: "a/Song.MP3" gives "mp3". A path
// without a dot has an empty suffix and is refused.
std::string audioType(const std::string& path) {
    size_t dot = path.rfind('.');
    std::string suffix = dot == std::string::npos ? "" : path.substr(dot + 1);
    // The cast matters: std::tolower is undefined for the negative values a plain char may have.
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (suffix != "wav" && suffix != "mp3" && suffix != "ogg")
        throw ClientError("not an audio track (.wav, .mp3 or .ogg): " + path);
    return suffix;
}

// "A=B" gives A and B; "A" gives A and "".
std::pair<std::string, std::string> splitPair(const std::string& text) {
    // Only the first "=" divides: "a=b=c" gives "a" and "b=c".
    size_t eq = text.find('=');
    return {text.substr(0, eq), eq == std::string::npos ? "" : text.substr(eq + 1)};
}

}  // namespace

// Only a reference to the options is kept, so they must outlive the session.
ClientSession::ClientSession(const ClientOptions& options)
    : options_(options), connection_(options.host, options.port, options.ssl) {
    check(connection_.greeting(), "connect");
    // The level announced here is also the one given to ServerLine::parse, so the two must change
    // together.
    command("setProtocol " + std::to_string(kProtocolLevel), "setProtocol");
    if (!options.user.empty()) {
        std::string secret = password();
        // The error is named "login" and not by the command line, which would show the password.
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

// Works on the stored greeting and sends nothing, so it can be asked at any time. The whole word
// must match, not a beginning of it.
bool ClientSession::offers(const std::string& word) const {
    for (const std::string& text : greeting().lines) {
        ServerLine line = ServerLine::parse(text, kProtocolLevel);
        if (line.kind == ServerLine::HINT && ServerLine::hintWord(line.text) == word) return true;
    }
    return false;
}

namespace {

// The number of a "HINT name N" line, -1 without one or for a number no
// session holds (the caller counts on from it).
int counted(const ClientConnection::Reply& reply, const std::string& name) {
    for (const std::string& text : reply.lines) {
        ServerLine line = ServerLine::parse(text, ClientSession::kProtocolLevel);
        // The blank is part of the comparison, so "files" does not match a longer name that begins
        // with it.
        if (line.kind != ServerLine::HINT || line.text.compare(0, name.size() + 1, name + " ") != 0) continue;
        const char* number = line.text.c_str() + name.size() + 1;
        char* end = nullptr;
        long n = std::strtol(number, &end, 10);
        // "files 12" gives 12. No digits, a negative number or one above 9999999 gives -1;
        // strtol's limit value on overflow falls under the last case where long is wider than that
        // bound.
        return end == number || n < 0 || n > 9999999 ? -1 : static_cast<int>(n);
    }
    return -1;
}

}  // namespace

ClientConnection::Reply ClientSession::openSession(const std::string& id, bool resume) {
    bool anonymous = options_.user.empty();
    if (anonymous && resume)
        throw ClientError("--resume=" + id +
                          " needs --user: the server keeps no session of an anonymous client, whose session ends with "
                          "its connection");
    if (anonymous && !id.empty() && !options_.quiet)
        std::fprintf(stderr,
                     "spindrake-client: warning: without --user the session \"%s\" ends with this connection "
                     "and cannot be resumed later\n",
                     id.c_str());
    std::string word = resume ? "openSession" : "newSession";
    // Without an id the bare word is sent, with no trailing blank.
    ClientConnection::Reply reply = command(word + (id.empty() ? "" : " " + TreeUpload::encode(id)), word);
    // For a new session both counts stay at -1, which callers must read as "not counted", not as a
    // number of files.
    if (!resume) return reply;
    resumedFiles_ = counted(reply, "files");
    resumedTracks_ = counted(reply, "tracks");
    if (resumedFiles_ == 0 && resumedTracks_ <= 0 && !options_.quiet)
        std::fprintf(stderr, "spindrake-client: the session \"%s\" of %s holds nothing on the server: it did not "
                             "exist (it is made anew, empty) or it is empty\n",
                     id.c_str(), options_.user.c_str());
    else if (!options_.quiet)
        std::fprintf(stderr, "spindrake-client: resumed the session \"%s\": %d files, %d tracks\n", id.c_str(),
                     resumedFiles_, resumedTracks_);
    return reply;
}

// WAV needs audio CD support alone, MP3 and Ogg a decoder on top of it, and an image track none of
// these.
void ClientSession::checkDecoding(const std::string& type) const {
    if (type == "image") return;
    if (!offers("audioCDSupport")) throw ClientError(Refusals::itemOff("writes no audio CDs", "audioCDSupport"));
    if (type == "mp3" && !offers("mp3"))
        throw ClientError(Refusals::itemOff("decodes no MP3 tracks", "MP3decoding") + "; a WAV track needs none");
    if (type == "ogg" && !offers("ogg"))
        throw ClientError(Refusals::itemOff("decodes no Ogg Vorbis tracks", "oggDecoding") +
                          "; a WAV track needs none");
}

// Works in two passes: everything is scanned, checked and added up first, then sent. The progress
// display needs the totals at its start, and an error found while scanning leaves the session
// untouched.
void ClientSession::upload(const std::vector<std::pair<std::string, std::string>>& trees,
                           const std::vector<std::string>& audioTracks, const std::vector<std::string>& imageTracks) {
    std::vector<std::vector<TreeUpload::Entry>> scanned;
    long long bytes = 0, files = 0;
    for (const auto& tree : trees) {
        scanned.push_back(TreeUpload::scan(tree.first, tree.second, options_.uploadLinks()));
        TreeUpload::checkLines(scanned.back());
        for (const TreeUpload::Entry& e : scanned.back()) {
            // a session holds links of the client or files the server links, never both
            if (!e.linkTarget.empty() && !options_.serverLinks.empty())
                throw ClientError(
                    "a symbolic link of the tree cannot go with files linked on the server (--link); "
                    "--follow-links burns what it points to: " +
                    e.path);
            bytes += e.size, ++files;
        }
    }
    // what the server would refuse is refused before anything is sent
    for (const std::string& track : audioTracks) checkDecoding(audioType(track));
    // Only the size is used here, so the name "t" goes nowhere; sendTrack() scans the file again
    // for the size it announces.
    for (const auto* list : {&audioTracks, &imageTracks})
        for (const std::string& track : *list) bytes += TreeUpload::scan(track, "t").front().size, ++files;
    // Normal for a resumed session to which nothing is added.
    if (files == 0) return;
    // Progress needs a stream even when nothing may be shown, hence the null device; stderr stands
    // in if that cannot be opened.
    FILE* progressOut = options_.quiet || options_.json ? std::fopen("/dev/null", "we") : stderr;
    Progress progress(bytes, files, progressOut != nullptr ? progressOut : stderr);
    for (const auto& tree : scanned) TreeUpload::send(connection_, tree, progress);
    for (const std::string& track : audioTracks) sendTrack(audioType(track), track, progress);
    for (const std::string& track : imageTracks) sendTrack("image", track, progress);
    progress.finish();
    if (progressOut != nullptr && progressOut != stderr) std::fclose(progressOut);
}

// The caller's trees come before those of the options, and server links follow once the uploads
// are through.
void ClientSession::fill(std::vector<std::pair<std::string, std::string>> trees,
                         const std::vector<std::string>& imageTracks) {
    for (const std::string& tree : options_.uploads) trees.push_back(splitPair(tree));
    upload(trees, options_.tracks, imageTracks);
    for (const std::string& link : options_.serverLinks) {
        auto pair = splitPair(link);
        // "/srv/a.txt" and "/srv/a.txt=" both fall back to the base name of the server path.
        std::string name = pair.second.empty() ? TreeUpload::baseName(pair.first) : pair.second;
        command("linkFile " + TreeUpload::encode(pair.first) + " " + TreeUpload::encode(name), pair.first);
    }
}

// The server is told a size and then gets exactly that many bytes, whatever happens to the file
// meanwhile; what is appended after the scan is not sent.
void ClientSession::sendTrack(const std::string& type, const std::string& path, Progress& progress) {
    std::vector<TreeUpload::Entry> file = TreeUpload::scan(path, "track");
    FILE* in = std::fopen(path.c_str(), "rbe");
    if (in == nullptr) throw ClientError("cannot read " + path);
    std::vector<char> block(256 * 1024);
    long long left = file.front().size;
    try {
        connection_.sendLine("putTrack " + type + " " + std::to_string(left));
        while (left > 0) {
            // Never reads past the announced size: with 300000 bytes left, the first round asks
            // for 262144 and the next for the 37856 that remain, if reads come back full.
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
        // The stream is a plain FILE*, so it must be closed by hand before the error goes on.
        std::fclose(in);
        throw;
    }
    std::fclose(in);
    // The reply is due only after the last byte, and the file counts as done only once the server
    // has accepted it.
    check(connection_.readReply(), path);
    progress.fileDone(path);
}

void ClientSession::quit() {
    connection_.sendLine("quit");
    // The server answers once it has given the session back, so a command
    // that follows at once (a resume) finds it free.
    try {
        // The reply is read but not checked, so a refusal of quit raises no error.
        connection_.readReply();
    } catch (const ClientError&) {
        // a server that has gone already has nothing more to give back
    }
}
