// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>

// One line read from a descriptor into a buffer of its own, which is wiped
// when the line goes out of scope (it may hold a password). Reads byte by
// byte so that nothing after the line is taken from the descriptor.
class SecretLine {
public:
    static constexpr size_t kCapacity = 1024;  // the terminating NUL included

    SecretLine() = default;
    ~SecretLine();
    SecretLine(const SecretLine&) = delete;
    SecretLine& operator=(const SecretLine&) = delete;

    // Reads up to a newline (dropped, as is a carriage return before it) or
    // the end of input. Returns false when the input ended before any byte;
    // throws HelperError (kUsage) for a line too long or a read error.
    bool readFrom(int fd);

    const char* text() const { return text_; }
    size_t length() const { return length_; }

private:
    char text_[kCapacity] = {};
    size_t length_ = 0;
};
