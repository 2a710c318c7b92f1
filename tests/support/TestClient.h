// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Helpers for the tests that talk to the real daemon over loopback (the
// daemon itself is TestDaemon): a line-reading client, polling until a
// condition holds, and the daemon's thread, memory and descriptor figures.
// The time limits are limits for a hung daemon, not timing assertions.
namespace daemontest {

inline const std::string kDaemon = SPINDRAKE_BINARY;
// The directory of the tree's programs (the daemon, its account tools).
inline std::string programDir() {
    return kDaemon.substr(0, kDaemon.rfind('/'));
}
inline const std::string kVersionLine = "INFO Spindrake Pro " SPINDRAKE_VERSION;

using Clock = std::chrono::steady_clock;

inline std::string hostName() {
    char name[256] = "";
    ::gethostname(name, sizeof name - 1);
    return name;
}

// Polls until done() holds or the limit passes.
template <typename Fn>
bool eventually(Fn done, int limitSeconds = 120) {
    auto end = Clock::now() + std::chrono::seconds(limitSeconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The figure of a line of /proc/PID/status ("Threads:", "VmRSS:"); -1
// when the process is gone.
inline long statusFigure(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
    return -1;
}

inline int threadCount(pid_t pid) {
    return static_cast<int>(statusFigure(pid, "Threads:"));
}

inline long residentKB(pid_t pid) {
    return statusFigure(pid, "VmRSS:");
}

inline int descriptorCount(pid_t pid) {
    DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (dir == nullptr) return -1;
    int count = 0;
    while (struct dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
    return count;
}

// A TCP client on loopback that reads whole lines.
class Client {
public:
    // receiveBuffer > 0 caps what the connection holds for this client
    // before the server's writes have to wait.
    explicit Client(int port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        connectIPv4(port);
    }
    // A client at another loopback address: "::1" connects over IPv6,
    // an IPv4 address such as "127.0.0.2" is the source of a connection to
    // 127.0.0.1.
    Client(int port, const std::string& from) {
        if (from.find(':') != std::string::npos) {
            fd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
            struct sockaddr_in6 address = {};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            address.sin6_port = htons(static_cast<uint16_t>(port));
            connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            return;
        }
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in source = {};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0) connectIPv4(port);
    }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Sends all bytes (no SIGPIPE); false when the connection failed.
    bool send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // The next line without its newline; "<eof>" when the server closed the
    // connection, "<timeout>" when nothing came within the limit.
    std::string readLine(int limitSeconds = 60) {
        auto end = Clock::now() + std::chrono::seconds(limitSeconds);
        for (;;) {
            size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            if (eof_) return "<eof>";
            if (!fill(end)) return "<timeout>";
        }
    }
    // Exactly n raw bytes (fewer when the connection ends or the limit
    // passes).
    std::string readBytes(size_t n, int limitSeconds = 60) {
        auto end = Clock::now() + std::chrono::seconds(limitSeconds);
        while (buffer_.size() < n && !eof_ && fill(end)) {
        }
        std::string bytes = buffer_.substr(0, n);
        buffer_.erase(0, bytes.size());
        return bytes;
    }
    // True when the server closes the connection within the limit (after
    // whatever it answered).
    bool closedByServer(int limitSeconds = 60) {
        for (;;) {
            std::string line = readLine(limitSeconds);
            if (line == "<eof>") return true;
            if (line == "<timeout>") return false;
        }
    }
    // Lines until (and including) the first that starts with one of the
    // final words "OK " / "ERR ", or until the end or the limit.
    std::vector<std::string> readUntilFinal(int limitSeconds = 60) {
        std::vector<std::string> lines;
        for (;;) {
            std::string line = readLine(limitSeconds);
            lines.push_back(line);
            if (line.rfind("OK ", 0) == 0 || line.rfind("ERR ", 0) == 0 || line == "<eof>" || line == "<timeout>")
                return lines;
        }
    }

private:
    void connectIPv4(int port) {
        struct sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Waits until end for what the server sends and adds it to the buffer,
    // or marks the end of the connection; false when nothing came in time.
    bool fill(Clock::time_point end) {
        for (;;) {
            long left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            struct pollfd p = {fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            char chunk[65536];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                eof_ = true;
            else
                buffer_.append(chunk, static_cast<size_t>(n));
            return true;
        }
    }

    int fd_ = -1;
    bool connected_ = false;
    bool eof_ = false;
    std::string buffer_;
};

}  // namespace daemontest
