// SPDX-License-Identifier: GPL-2.0-or-later
#include "SecretLine.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "HelperError.h"

// Collects one input line in a fixed buffer and wipes all of it on destruction with
// explicit_bzero(), which is not optimised away as a last memset() could be.
SecretLine::~SecretLine() {
    explicit_bzero(text_, sizeof text_);
}

bool SecretLine::readFrom(int fd) {
    length_ = 0;
    bool any = false;
    bool newline = false;
    for (;;) {
        char c;
        ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw HelperError::fromErrno(HelperError::kUsage, "cannot read the standard input");
        if (got == 0) break;
        if (c == '\n') {
            newline = true;
            break;
        }
        any = true;
        if (c == '\0') throw HelperError(HelperError::kUsage, "NUL byte in an input line");
        // Keeps a place for the NUL: 1023 bytes fit, a carriage return included, and the next one
        // throws.
        if (length_ + 1 >= kCapacity) throw HelperError(HelperError::kUsage, "input line too long");
        text_[length_++] = c;
    }
    if (length_ > 0 && text_[length_ - 1] == '\r') --length_;
    text_[length_] = '\0';
    // An empty line returns true with length 0; only an immediate end of input returns false.
    return any || newline;
}
