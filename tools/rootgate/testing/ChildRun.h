// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Test support: runs a program with an argument vector (never a shell),
// optionally under another user, with standard output and error merged into
// one pipe as the daemon reads its tools, and collects output and exit
// result. Owns the child: the destructor kills and reaps it if still there.
class ChildRun {
public:
    explicit ChildRun(std::vector<std::string> argv) : argv_(std::move(argv)) {
        // Sanitizer settings must reach the child; everything else is chosen.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = getenv(name)) env(name, value);
        }
        env("PATH", "/usr/bin:/bin");
    }
    ~ChildRun() {
        closeFd(inFd_);
        closeFd(outFd_);
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            int status;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    ChildRun& env(const std::string& name, const std::string& value) {
        env_.push_back(name + "=" + value);
        return *this;
    }
    ChildRun& input(const std::string& text) {
        input_ = text;
        return *this;
    }
    // Leave the child's standard input open after the input was written.
    ChildRun& keepInputOpen() {
        keepInputOpen_ = true;
        return *this;
    }
    // Run as this user and group (the test must run as root to change);
    // ignored when they are the test's own.
    ChildRun& asUser(uid_t uid, gid_t gid) {
        uid_ = uid;
        gid_ = gid;
        return *this;
    }

    pid_t start() {
        std::vector<char*> args, envp;
        for (std::string& a : argv_) args.push_back(a.data());
        args.push_back(nullptr);
        for (std::string& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return -1;
        signal(SIGPIPE, SIG_IGN);
        pid_ = fork();
        if (pid_ == 0) exec(in[0], out[1], args.data(), envp.data());
        close(in[0]);
        close(out[1]);
        inFd_ = in[1];
        outFd_ = out[0];
        if (!input_.empty() && write(inFd_, input_.data(), input_.size()) < 0) {
        }
        if (!keepInputOpen_) closeFd(inFd_);
        return pid_;
    }

    // Reads the output to its end and waits; returns the exit result, or
    // 1000 + signal number for a child ended by a signal.
    int wait() {
        if (pid_ <= 0 && start() <= 0) return -1;
        char buffer[4096];
        ssize_t got;
        while ((got = read(outFd_, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0) output_.append(buffer, static_cast<size_t>(got));
        }
        closeFd(inFd_);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

    const std::string& output() const { return output_; }

private:
    [[noreturn]] void exec(int in, int out, char** args, char** envp) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (uid_ != static_cast<uid_t>(-1) && uid_ != getuid()) {
            if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(126);
        }
        execve(args[0], args, envp);
        _exit(127);
    }
    static void closeFd(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }

    std::vector<std::string> argv_;
    std::vector<std::string> env_;
    std::string input_;
    bool keepInputOpen_ = false;
    uid_t uid_ = static_cast<uid_t>(-1);
    gid_t gid_ = static_cast<gid_t>(-1);
    pid_t pid_ = -1;
    bool reaped_ = false;
    int inFd_ = -1;
    int outFd_ = -1;
    std::string output_;
};
