// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>
#include <string>
#include <sys/types.h>

#include "core/UniqueFd.h"

// A regular file opened for reading by the web server. Anything else at the
// path (nothing, a directory, a FIFO, a device) is refused, and opening
// never blocks. Owns the descriptor.
class RegularFile {
public:
    // Throws Exception* "Cannot open " + path.
    explicit RegularFile(const std::string& path);
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Size and modification time when opened.
    off_t size() const { return size_; }
    time_t modified() const { return modified_; }
    // As read(2), an interrupted read repeated.
    ssize_t read(char* buffer, size_t length);
    // The whole content, up to the size it had when opened.
    std::string readAll();

private:
    UniqueFd fd_;
    off_t size_ = 0;
    time_t modified_ = 0;
};
