// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdarg>
#include <string>

// Unbuffered printf-style output to one descriptor. The tools write their
// messages and their results to two descriptors that a caller often merges
// into one pipe; writing each piece at once keeps the order intact.
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}

    void text(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The formatted text and a newline.
    void line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void raw(const char* data, size_t length);

    // The tool hangs as a drive or a tool may: once lines more lines are
    // written (0: at once) it writes nothing more and stays alive until a
    // signal ends it. Counted over every Output of the process.
    static void stallAfter(int lines);

    static std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static std::string vformat(const char* format, va_list args);

private:
    void writeAll(const char* data, size_t length);

    int fd_;
};
