// SPDX-License-Identifier: GPL-2.0-or-later
// Audio track conversion through a spool session, uploaded over a loopback
// TCP connection in parts of 1 MiB (as putTrack and putTrack continue
// deliver it), against the same decoder reading the file itself and writing
// into /dev/null, and into a file in the spool directory (what storing the
// track costs at least). Built and run by bench/audio-convert.sh.
//
//   audio-convert RUNS TYPE FILE [TYPE FILE ...]     (TYPE: mp3, ogg or wav)
//
// Prints per file the best wall time of RUNS runs of each way and the
// ratios of the session to the decoder alone.

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/Process.h"
#include "net/InputStream.h"
#include "spool/MP3ToWAV.h"
#include "spool/OggToWAV.h"
#include "spool/ServiceWait.h"
#include "spool/Session.h"
#include "spool/Store.h"
#include "spool/WAVToWAV.h"

// Each run times three ways of decoding one audio file, and main keeps the shortest time of each.
// Two of them spawn the decoder with its standard input and output opened on files. The third
// holds the file in memory, has a thread write it into one end of a socket pair and lets a session
// read it from the other. One Store serves all session runs and names the directory of the
// decoder's output file.
extern char** environ;

namespace {

// The last part may be shorter: 2.5 MiB goes as 1,048,576, 1,048,576 and 524,288 bytes.
constexpr long kPart = 1 << 20;

// The steady clock is used because setting the system time cannot disturb it.
double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Called before any timing, so the session's time holds no reading of the source from disk. An
// empty file gives an empty string.
std::string readFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rbe");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string bytes;
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
    std::fclose(f);
    return bytes;
}

// A connected loopback TCP pair: [0] the server's end, [1] the client's.
void loopbackPair(int fds[2]) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, so the kernel picks a free one; getsockname stores it in address,
    // which the connect below needs.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("loopback");
        std::exit(1);
    }
    fds[1] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // One thread can connect before it accepts, because the kernel completes the handshake in the
    // listener's backlog.
    if (::connect(fds[1], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    fds[0] = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
}

double throughSession(Store& store, const std::string& type, const std::string& bytes) {
    std::unique_ptr<Session> session(store.createSession(nullptr, 1, ServiceWait(), "bench", type, true));
    int fds[2];
    loopbackPair(fds);
    // The upload needs its own thread: once the socket buffers are full, a write waits until the
    // session reads.
    std::thread client([&bytes, fd = fds[1]] {
        size_t done = 0;
        while (done < bytes.size()) {
            // A write may take fewer bytes than offered, so done advances by what was taken. An
            // error ends the loop.
            ssize_t n = ::write(fd, bytes.data() + done, std::min<size_t>(bytes.size() - done, 65536));
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    });
    auto start = std::chrono::steady_clock::now();
    {
        InputStream in(fds[0]);
        session->newTrack(type, false);
        for (long from = 0; from < static_cast<long>(bytes.size()); from += kPart)
            session->putTrackData(in, std::min<long>(kPart, static_cast<long>(bytes.size()) - from));
        // Closing the track is inside the timed block, so work done to finish it counts too.
        session->closeAudioTrack();
    }
    double elapsed = seconds(start);
    client.join();
    ::close(fds[0]);
    return elapsed;
}

std::unique_ptr<Process> decoderFor(const Config& config, const std::string& type) {
    // Any type other than mp3 and ogg gets the WAV decoder.
    if (type == "mp3") return MP3ToWAV::decoder(config);
    if (type == "ogg") return OggToWAV::decoder(config);
    return WAVToWAV::decoder(config);
}

// The decoder reading the file itself and writing its output to out.
double decoderAlone(const Config& config, const std::string& type, const std::string& path, const char* out) {
    std::unique_ptr<Process> decoder = decoderFor(config, type);
    std::vector<char*> argv;
    // The pointers come from decoder, which therefore stays alive past the spawn. The null after
    // them ends the list.
    for (int i = 0; i < decoder->getArgc(); ++i) argv.push_back(const_cast<char*>(decoder->getArg(i)));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), O_RDONLY, 0);
    // The redirections happen in the child only. Truncating lets each run write the same file from
    // its beginning.
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The time runs from before the spawn until waitpid returns, so it includes starting the
    // process.
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status;
    ::waitpid(pid, &status, 0);
    double elapsed = seconds(start);
    posix_spawn_file_actions_destroy(&actions);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    // The program name, RUNS and whole pairs make an even count: 4 for one file, 6 for two.
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: %s RUNS TYPE FILE [TYPE FILE ...]\n", argv[0]);
        return 2;
    }
    // With the signal ignored, writing to a closed connection returns an error in the client
    // thread instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Text that is no number reads as 0 and is raised to 1, so the starting values of 1e30 are
    // always replaced.
    int runs = std::max(1, std::atoi(argv[1]));
    try {
        Config config;
        config.readFiles();
        Store store(config);
        std::string decoded = store.spoolDir().str() + "/decoded.raw";
        std::printf("%-5s %8s %11s %11s %11s %10s %10s\n", "type", "MB", "decoder>null", "decoder>file", "session s",
                    "ratio null", "ratio file");
        for (int i = 2; i + 1 < argc; i += 2) {
            std::string type = argv[i], path = argv[i + 1];
            std::string bytes = readFile(path);
            double toNull = 1e30, toFile = 1e30, session = 1e30;
            // The three ways take turns within a run, so a slow spell of the machine does not fall
            // on one alone.
            for (int r = 0; r < runs; ++r) {
                toNull = std::min(toNull, decoderAlone(config, type, path, "/dev/null"));
                toFile = std::min(toFile, decoderAlone(config, type, path, decoded.c_str()));
                session = std::min(session, throughSession(store, type, bytes));
            }
            ::unlink(decoded.c_str());
            // With 1.0 s to null, 1.2 s to file and 1.5 s for the session, the ratios are 1.500
            // and 1.250.
            std::printf("%-5s %8.1f %11.3f %11.3f %11.3f %10.3f %10.3f\n", type.c_str(), bytes.size() / 1048576.0,
                        toNull, toFile, session, session / toNull, session / toFile);
        }
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        std::fprintf(stderr, "%s\n", owned->message());
        return 1;
    }
    return 0;
}
