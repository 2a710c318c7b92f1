// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <dirent.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "support/TempDir.h"

// Ends (SIGKILL) every child of the test program still running once the
// limit has passed, so that code which waits for a hung tool without a
// limit of its own comes back, and fails its test, instead of hanging the
// run. The limit is one for a hung test, never a timing assertion: code
// with its own, shorter limit ends the tool long before.
class HungToolWatch {
public:
    explicit HungToolWatch(int limitSeconds = 30) : thread_([this, limitSeconds] { watch(limitSeconds); }) {}
    ~HungToolWatch() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    HungToolWatch(const HungToolWatch&) = delete;
    HungToolWatch& operator=(const HungToolWatch&) = delete;

    // Whether the limit passed and children were ended.
    bool fired() {
        std::lock_guard<std::mutex> guard(lock_);
        return fired_;
    }

private:
    void watch(int limitSeconds) {
        std::unique_lock<std::mutex> guard(lock_);
        if (wake_.wait_for(guard, std::chrono::seconds(limitSeconds), [this] { return done_; })) return;
        fired_ = true;
        endChildren();
    }

    static void endChildren() {
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr) return;
        std::string self = std::to_string(::getpid());
        while (struct dirent* e = ::readdir(proc)) {
            std::string stat = TempDir::readFile(std::string("/proc/") + e->d_name + "/stat");
            size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            // ") STATE PPID ..."
            size_t ppid = stat.find(' ', close + 2);
            if (ppid == std::string::npos || stat.compare(ppid + 1, self.size() + 1, self + " ") != 0) continue;
            ::kill(static_cast<pid_t>(std::stol(e->d_name)), SIGKILL);
        }
        ::closedir(proc);
    }

    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;
};
