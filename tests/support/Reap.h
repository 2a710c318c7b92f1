// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Waits of the tests with a limit: a child reaped, a pipe read to its end.
// The limits are limits for a hung program (a tool of another version that
// never ends), not timing assertions: past one the child is killed, said so
// on standard error, and the test fails on what it then finds.
namespace testwait {

constexpr int kToolLimitSeconds = 300;
using Clock = std::chrono::steady_clock;

inline Clock::time_point after(int seconds) {
    return Clock::now() + std::chrono::seconds(seconds);
}

// The raw wait status of pid; killed first when it has not ended within
// the limit.
inline int reapWithin(pid_t pid, int limitSeconds = kToolLimitSeconds) {
    int status = 0;
    auto end = Clock::now() + std::chrono::seconds(limitSeconds);
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) return status;
        if (Clock::now() >= end) {
            std::fprintf(stderr, "process %d still running after %d s: killed\n", static_cast<int>(pid), limitSeconds);
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        ::usleep(10000);
    }
}

// Appends what fd gives to text until its end (true) or the deadline.
inline bool readToEnd(int fd, std::string& text, Clock::time_point deadline) {
    char buffer[8192];
    for (;;) {
        long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        struct pollfd p = {fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// True when fd has something to read (a connection to accept) within the
// limit.
inline bool readableWithin(int fd, int limitSeconds) {
    auto end = after(limitSeconds);
    for (;;) {
        long left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        struct pollfd p = {fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left > 0 ? left : 0));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

}  // namespace testwait
