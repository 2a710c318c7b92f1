#pragma once

#include <cstdio>
#include <string>

// Whole-text transfers between memory and files.
class FileText {
public:
    // Writes all of text to fd, repeating interrupted and short writes;
    // false when a write fails.
    static bool writeAll(int fd, const std::string& text);
    static bool writeAll(int fd, const char* data, size_t length);
    // Everything left in file.
    static std::string readAll(FILE* file);
};
