// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <fcntl.h>
#include <optional>
#include <string>

// Reads the small text files of the kernel (/proc, /sys) and of the
// helpers' own settings.
class SmallFile {
public:
    // Everything from an open descriptor, at most maxSize bytes; nullopt on a
    // read error or a longer file.
    static std::optional<std::string> readAll(int fd, size_t maxSize);
    // The first line (without its newline) of the file at path relative to
    // the directory descriptor dirFd (AT_FDCWD for an ordinary path);
    // nullopt when the file cannot be read.
    static std::optional<std::string> firstLine(const std::string& path, int dirFd = AT_FDCWD);
};
