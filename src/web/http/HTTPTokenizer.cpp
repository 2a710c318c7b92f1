// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/HTTPTokenizer.h"

#include "web/http/ByteSource.h"

HTTPTokenizer::HTTPTokenizer(ByteSource& in) : in_(in) {}

bool HTTPTokenizer::isWordByte(int c) {
    return c > ' ' && c != ':' && c != ',';
}

int HTTPTokenizer::nextToken() {
    token_.clear();
    cut_ = false;
    for (;;) {
        // A NUL cannot be part of a request; it counts as the end of input.
        int c = in_.read();
        if (c <= 0) return END;
        if (c == '\n') return EOL;
        if (c == '\r') {
            if (in_.peek() == '\n') in_.read();
            return EOL;
        }
        if (c <= ' ') continue;
        token_.push_back(static_cast<char>(c));
        if (c == ':' || c == ',') return WORD;
        while (token_.size() < kMaxWord) {
            int next = in_.peek();
            if (next <= 0) {
                token_.clear();
                return END;
            }
            if (!isWordByte(next)) break;
            token_.push_back(static_cast<char>(in_.read()));
        }
        cut_ = token_.size() == kMaxWord && isWordByte(in_.peek());
        return WORD;
    }
}
