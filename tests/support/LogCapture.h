// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/Log.h"

// A log of its own writing into a temporary directory, registered as the
// default log while the capture lives.
class LogCapture {
public:
    explicit LogCapture(int level = 1) {
        char pattern[] = "/tmp/spindrake-log-XXXXXX";
        dir_ = mkdtemp(pattern);
        previous_ = Log::defaultLog();
        log_.setLevel(level);
        log_.setSupportForm(false);
        std::string dir = dir_;
        log_.setLogDirSource([dir] { return dir; });
        log_.open(false);
        Log::setDefault(&log_);
    }
    ~LogCapture() {
        // Must come before log_ is destroyed, which happens after this body; otherwise the default
        // would point at a dead object.
        Log::setDefault(previous_);
        std::string file = dir_ + "/log";
        ::unlink(file.c_str());
        ::rmdir(dir_.c_str());
    }
    Log& log() { return log_; }
    const std::string& dir() const { return dir_; }
    std::string text() const {
        std::ifstream in(dir_ + "/log");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string dir_;
    Log* previous_;
    Log log_;
};
