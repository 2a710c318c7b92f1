// spindrake-client: uploads files and audio tracks into a session of a
// Spindrake server, links files the server offers, and lists its export
// directory, from a shell.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "ClientConnection.h"
#include "Progress.h"
#include "TreeUpload.h"

namespace {

struct Options {
    std::string host = "127.0.0.1";
    int port = 12411;
    std::string user;
    bool ssl = false;
    std::string session;
    bool resume = false;
    std::vector<std::string> uploads;  // DIR or DIR=NAME
    std::vector<std::string> tracks;
    std::vector<std::string> links;    // SERVERPATH or SERVERPATH=NAME
    std::vector<std::string> lists;
    bool quiet = false;
};

void usage(FILE* out) {
    std::fputs(
        "Usage: spindrake-client [OPTION]...\n"
        "Upload files and audio tracks into a session of a Spindrake server, link\n"
        "files the server offers, and list its export directory.\n"
        "\n"
        "  -H, --host=HOST        server to connect to (default 127.0.0.1)\n"
        "  -p, --port=PORT        its command port (default 12411)\n"
        "  -u, --user=NAME        log in as NAME; the password is read from the\n"
        "                         SPINDRAKE_PASSWORD environment variable, else\n"
        "                         asked for on the terminal (without echo).\n"
        "                         Without --user the client works anonymously.\n"
        "      --ssl              talk to the server over SSL\n"
        "  -s, --session=ID       create the session ID (default: a session of\n"
        "                         this connection only, removed when it ends)\n"
        "  -r, --resume=ID        reopen the existing session ID\n"
        "  -U, --upload=PATH[=NAME]  upload a file or directory tree (mode and\n"
        "                         modification times kept), as NAME in the session\n"
        "  -t, --track=FILE       upload an audio track (.wav, .mp3 or .ogg)\n"
        "  -l, --link=PATH[=NAME] link a file of the server's export directory\n"
        "  -L, --list=DIR         list a directory of the export directory\n"
        "  -q, --quiet            no progress output\n"
        "      --help             show this help and exit\n"
        "      --version          show the version and exit\n"
        "\n"
        "Every refusal of the server is shown as an error and ends the client\n"
        "with exit status 1.\n",
        out);
}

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

void check(const ClientConnection::Reply& reply, const std::string& what) {
    if (!reply.ok()) throw ClientError(what + ": " + reply.final);
}

// "A=B" gives A and B; "A" gives A and fallback.
void splitPair(const std::string& text, std::string& first, std::string& second, const std::string& fallback) {
    size_t eq = text.find('=');
    first = text.substr(0, eq);
    second = eq == std::string::npos ? fallback : text.substr(eq + 1);
}

std::string baseName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string trackType(const std::string& path) {
    size_t dot = path.rfind('.');
    std::string suffix = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (suffix != "wav" && suffix != "mp3" && suffix != "ogg")
        throw ClientError("not an audio track (.wav, .mp3 or .ogg): " + path);
    return suffix;
}

void uploadTrack(ClientConnection& connection, const std::string& path, Progress& progress) {
    std::vector<TreeUpload::Entry> file = TreeUpload::scan(path, "track");
    FILE* in = std::fopen(path.c_str(), "rbe");
    if (in == nullptr) throw ClientError("cannot read " + path);
    std::vector<char> block(256 * 1024);
    long long left = file.front().size;
    connection.sendLine("putTrack " + trackType(path) + " " + std::to_string(left));
    while (left > 0) {
        size_t n = std::fread(block.data(), 1, std::min<size_t>(block.size(), static_cast<size_t>(left)), in);
        if (n == 0) {
            n = std::min<size_t>(block.size(), static_cast<size_t>(left));
            std::fill(block.begin(), block.begin() + static_cast<long>(n), '\0');
        }
        connection.sendBytes(block.data(), n);
        left -= static_cast<long long>(n);
        progress.add(static_cast<long long>(n));
    }
    std::fclose(in);
    check(connection.readReply(), path);
    progress.fileDone(path);
}

int run(const Options& options) {
    ClientConnection connection(options.host, options.port, options.ssl);
    check(connection.greeting(), "connect");
    check(connection.command("setProtocol 4"), "setProtocol");
    if (!options.user.empty()) {
        std::string secret = password();
        ClientConnection::Reply reply =
            connection.command("login " + TreeUpload::encode(options.user) + " " + TreeUpload::encode(secret));
        check(reply, "login");
    }
    bool needsSession = !options.uploads.empty() || !options.tracks.empty() || !options.links.empty();
    if (needsSession) {
        std::string word = options.resume ? "openSession" : "newSession";
        std::string id = options.session.empty() ? "" : " " + TreeUpload::encode(options.session);
        ClientConnection::Reply reply = connection.command(word + id);
        check(reply, word);
        for (const std::string& line : reply.lines)
            if (!options.quiet) std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::vector<std::vector<TreeUpload::Entry>> trees;
    long long bytes = 0, files = 0;
    for (const std::string& upload : options.uploads) {
        std::string path, name;
        splitPair(upload, path, name, "");
        trees.push_back(TreeUpload::scan(path, name));
        for (const TreeUpload::Entry& e : trees.back()) bytes += e.size, ++files;
    }
    for (const std::string& track : options.tracks) bytes += TreeUpload::scan(track, "t").front().size, ++files;
    FILE* progressOut = options.quiet ? std::fopen("/dev/null", "we") : stderr;
    Progress progress(bytes, files, progressOut != nullptr ? progressOut : stderr);
    for (const auto& tree : trees) TreeUpload::send(connection, tree, progress);
    for (const std::string& track : options.tracks) uploadTrack(connection, track, progress);
    if (files > 0) progress.finish();
    if (progressOut != nullptr && progressOut != stderr) std::fclose(progressOut);
    for (const std::string& link : options.links) {
        std::string path, name;
        splitPair(link, path, name, baseName(link.substr(0, link.find('='))));
        check(connection.command("linkFile " + TreeUpload::encode(path) + " " + TreeUpload::encode(name)), path);
    }
    for (const std::string& dir : options.lists) {
        ClientConnection::Reply reply = connection.command("list " + TreeUpload::encode(dir));
        check(reply, "list " + dir);
        for (const std::string& line : reply.lines)
            if (line.rfind("HINT ", 0) == 0) std::printf("%s\n", line.substr(5).c_str());
    }
    connection.sendLine("quit");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    enum { kHelp = 1000, kVersion, kSsl };
    static const struct option longOptions[] = {
        {"host", required_argument, nullptr, 'H'},   {"port", required_argument, nullptr, 'p'},
        {"user", required_argument, nullptr, 'u'},   {"ssl", no_argument, nullptr, kSsl},
        {"session", required_argument, nullptr, 's'}, {"resume", required_argument, nullptr, 'r'},
        {"upload", required_argument, nullptr, 'U'}, {"track", required_argument, nullptr, 't'},
        {"link", required_argument, nullptr, 'l'},   {"list", required_argument, nullptr, 'L'},
        {"quiet", no_argument, nullptr, 'q'},        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion}, {nullptr, 0, nullptr, 0}};
    Options options;
    int c;
    while ((c = ::getopt_long(argc, argv, "H:p:u:s:r:U:t:l:L:q", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'H': options.host = optarg; break;
        case 'p': options.port = std::atoi(optarg); break;
        case 'u': options.user = optarg; break;
        case kSsl: options.ssl = true; break;
        case 's': options.session = optarg; options.resume = false; break;
        case 'r': options.session = optarg; options.resume = true; break;
        case 'U': options.uploads.push_back(optarg); break;
        case 't': options.tracks.push_back(optarg); break;
        case 'l': options.links.push_back(optarg); break;
        case 'L': options.lists.push_back(optarg); break;
        case 'q': options.quiet = true; break;
        case kHelp: usage(stdout); return 0;
        case kVersion: std::printf("spindrake-client %s\n", SPINDRAKE_VERSION); return 0;
        default:
            std::fputs("Try 'spindrake-client --help' for more information.\n", stderr);
            return 2;
        }
    }
    if (optind < argc || options.port <= 0 || options.port > 65535) {
        std::fputs("spindrake-client: unexpected argument; try 'spindrake-client --help'\n", stderr);
        return 2;
    }
    try {
        return run(options);
    } catch (const ClientError& e) {
        std::fprintf(stderr, "spindrake-client: error: %s\n", e.what());
        return 1;
    }
}
