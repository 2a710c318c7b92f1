#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

// Whole-text transfers between memory and files.
class FileText {
public:
    // Writes all of text to fd, repeating interrupted and short writes;
    // false when a write fails.
    static bool writeAll(int fd, const std::string& text);
    static bool writeAll(int fd, const char* data, size_t length);
    // Writes text over the existing regular file at path, in place (for a
    // directory where a file may not be replaced by a new one, such as the
    // configuration directory that belongs to root); never through a link.
    // The file keeps its owner and gets the mode given. False on failure.
    static bool rewriteInPlace(const std::string& path, const std::string& text, mode_t mode);
    // Everything left in file.
    static std::string readAll(FILE* file);
    // Reads up to length bytes from fd, repeating interrupted and short
    // reads; fewer only at the end of the file or on an error.
    static size_t readUpTo(int fd, char* buffer, size_t length);
};
