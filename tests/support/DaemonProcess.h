// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/UniqueFd.h"
#include "support/Reap.h"

// One run of a daemon under test: started with an argument vector (no
// shell) and the environment given on top of the test's own, its standard
// input on /dev/null, its standard output and error on one pipe that a
// reader thread drains for the whole run, so a daemon that writes much
// never stalls on a full pipe. The destructor kills and reaps it.
//
// Exit statuses follow Child: the exit code, or 1000 + the signal.
class DaemonProcess {
public:
    DaemonProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) environment.push_back(*e);
        environment.insert(environment.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            ::dup2(null, 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        UniqueFd writeEnd(out[1]);
        pipe_.reset(out[0]);
        ::fcntl(pipe_.get(), F_SETFL, O_NONBLOCK);
        if (pid_ < 0) {
            pipeEnded_ = true;
            return;
        }
        reader_ = std::thread([this] { drain(); });
    }
    ~DaemonProcess() {
        if (!reaped()) {
            signal(SIGKILL);
            wait();
        }
        finishOutput();
    }
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const {
        if (pid_ > 0 && !reaped_) ::kill(pid_, number);
    }

    // What the process wrote so far.
    std::string output() const {
        std::lock_guard<std::mutex> guard(lock_);
        return output_;
    }
    // Waits until the output holds text, the output ends or the limit
    // passes.
    bool waitForOutput(const std::string& text, int limitSeconds) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (output_.find(text) != std::string::npos) return true;
                if (pipeEnded_) return false;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // True once the process has ended; reaps it then (its status stays
    // in status()).
    bool ended() {
        if (reaped_) return true;
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR)) return false;
        takeStatus(done == pid_ ? status : 0);
        return true;
    }
    bool reaped() const { return reaped_ || pid_ <= 0; }
    // Waits for the end and reaps the process; the whole output is read
    // then. A process still running after the limit is killed first.
    int wait(int limitSeconds = testwait::kToolLimitSeconds) {
        if (pid_ <= 0) return status_;
        if (!reaped_) takeStatus(testwait::reapWithin(pid_, limitSeconds));
        return status_;
    }
    int status() const { return status_; }

private:
    void takeStatus(int status) {
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        finishOutput();
    }
    // After the end: what is still in the pipe is read, and the reader stops
    // even while a leftover child of the process holds the pipe open.
    void finishOutput() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
    }
    void drain() {
        for (;;) {
            struct pollfd p = {pipe_.get(), POLLIN, 0};
            bool stopping = stop_;
            ::poll(&p, 1, stopping ? 0 : 100);
            if (!readAvailable() || stopping) break;
        }
        std::lock_guard<std::mutex> guard(lock_);
        pipeEnded_ = true;
    }
    // Appends what can be read now; false at the end of the output.
    bool readAvailable() {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(pipe_.get(), buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> guard(lock_);
                output_.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return n < 0 && errno == EAGAIN;
        }
    }

    pid_t pid_ = -1;
    UniqueFd pipe_;
    bool reaped_ = false;
    int status_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    mutable std::mutex lock_;
    std::string output_;
    bool pipeEnded_ = false;
};
