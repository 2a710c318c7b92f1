// SPDX-License-Identifier: GPL-2.0-or-later
#include "drive/Output.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <vector>

// Formats text and writes it straight to the descriptor, with an optional stall after a set number
// of lines. text() and line() format into a string and pass it to raw(), which counts newlines
// against one process-wide counter before writing.
std::string Output::vformat(const char* format, va_list args) {
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // second pass.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string Output::format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

namespace {

int linesBeforeStall = -1;  // -1: no stall asked for

[[noreturn]] void stallForever() {
    // pause() returns after a handled signal, hence the loop.
    for (;;) ::pause();
}

}  // namespace

void Output::stallAfter(int lines) {
    linesBeforeStall = lines > 0 ? lines : 0;
    if (linesBeforeStall == 0) stallForever();
}

// Counts newlines, not calls: with 2 lines left, "a\nb\nc\n" is cut after "b\n", written, and the
// process then hangs.
void Output::raw(const char* data, size_t length) {
    bool stall = false;
    if (linesBeforeStall > 0) {
        // only what comes before the line that would be one too many
        for (size_t i = 0; i < length; ++i)
            if (data[i] == '\n' && --linesBeforeStall == 0) {
                length = i + 1;
                stall = true;
                break;
            }
    }
    writeAll(data, length);
    if (stall) stallForever();
}

void Output::writeAll(const char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(fd_, data + done, length - done);
        // An interrupted write is repeated, and a short one continues from where it stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the reader went away; nothing sensible is left to do with the text
        done += static_cast<size_t>(n);
    }
}

void Output::text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    raw(text.data(), text.size());
}

void Output::line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    text += '\n';
    raw(text.data(), text.size());
}
