// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <sys/types.h>

// The records of unknown commands in the directory "lineStr" of the log
// directory, kept to a fixed number across restarts: before a record is
// added the oldest ones (by modification time) are removed. The directory
// is read once, when the first record goes there; later records are
// counted in memory. Not locked: its owner serialises the calls.
class LineStrRecords {
public:
    explicit LineStrRecords(size_t limit) : limit_(limit) {}

    // The path of the next record in dir, named after the process and its
    // counter ("pid" + 4 digits + "." + 3 digits), once room was made for it.
    std::string next(const std::string& dir, pid_t pid, int counter);
    // The name alone.
    static std::string nameFor(pid_t pid, int counter);

private:
    void scan(const std::string& dir);

    size_t limit_;
    std::string dir_;
    std::deque<std::string> names_;  // oldest first
};
