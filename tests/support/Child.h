// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/Reap.h"

// A program under test, started with an argument vector (no shell) and an
// environment of its own, its standard input and output on pipes. The
// destructor kills and reaps it.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, bool keepEnvironment = true) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        // Both pointer arrays are built before the fork, so the child allocates nothing between
        // fork and execve, which matters when the test has other threads.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> environment;
        if (keepEnvironment)
            for (char** e = environ; *e; ++e) environment.push_back(*e);
        for (const std::string& e : env) environment.push_back(e);
        std::vector<char*> envp;
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            // dup2 leaves the copies without the close-on-exec flag, so 0, 1 and 2 survive execve
            // while the original pipe ends close.
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            // No search through PATH takes place: the first argument must be the program's path.
            execve(args[0], args.data(), envp.data());
            // Reached when execve fails; _exit keeps the child from running the test's exit
            // handlers and flushing its buffers.
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The output pipe can report its end because the parent's copy of the write end was closed
        // just above.
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Child() {
        closeStdin();
        // A reaped process must not be signalled, as its number may belong to another one by then.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (stdout_ >= 0) ::close(stdout_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void send(const std::string& text) {
        if (stdin_ >= 0 && ::write(stdin_, text.data(), text.size()) < 0) closeStdin();
    }
    void closeStdin() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    // Reads output until the text appears, the output ends or the limit passes
    // (a limit for a hung program, not a timing assertion).
    bool waitFor(const std::string& text, int limitSeconds = 60) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        while (output_.find(text) == std::string::npos) {
            if (!readSome(end)) return false;
        }
        return true;
    }
    // All output until the program closes it.
    const std::string& readAll(int limitSeconds = 60) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        while (readSome(end)) {
        }
        return output_;
    }
    const std::string& output() const { return output_; }
    // The exit status, or 1000 + signal. A program still running after the
    // limit (a hung tool, not a timing assertion) is killed and reaped.
    int wait(int limitSeconds = testwait::kToolLimitSeconds) {
        if (reaped_) return status_;
        int status = testwait::reapWithin(pid_, limitSeconds);
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        return status_;
    }
    void signal(int number) { ::kill(pid_, number); }

private:
    bool readSome(std::chrono::steady_clock::time_point end) {
        if (stdout_ < 0) return false;
        // The deadline is fixed by the caller, so a steady trickle of output cannot extend the
        // limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Also keeps a negative timeout from poll, which would wait without limit.
        if (left.count() <= 0) return false;
        struct pollfd p = {stdout_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        ssize_t n = ::read(stdout_, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(stdout_);
            // Marks the output as ended, so later calls return at once and the destructor does not
            // close it again.
            stdout_ = -1;
            return false;
        }
        output_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    std::string output_;
};
