// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// The read and write loops every tool needs on a descriptor (which a
// UniqueFd owns): they retry interrupted calls and throw Exception* naming
// what failed.
class Descriptor {
public:
    // Reads until count bytes arrived or the input ended; returns the count read.
    static long long readFull(int fd, char* buffer, long long count, const std::string& what);
    // As readFull, from a file offset.
    static size_t readAt(int fd, char* buffer, size_t count, off_t offset, const std::string& what);
    static void writeAll(int fd, const char* data, size_t count, const std::string& what);
    static void writeAt(int fd, const char* data, size_t count, off_t offset, const std::string& what);
};
