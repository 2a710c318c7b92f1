// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/StreamByteSource.h"

#include <poll.h>

#include "net/InputStream.h"

StreamByteSource::StreamByteSource(InputStream& in) : in_(in) {}

int StreamByteSource::read() {
    int c = peek();
    next_ = -2;
    return c;
}

int StreamByteSource::peek() {
    if (next_ == -2) next_ = in_.read();
    return next_;
}

bool StreamByteSource::waitForInput(int ms) {
    if (next_ != -2 || in_.available() > 0) return true;
    struct pollfd p = {in_.getFd(), POLLIN, 0};
    return ::poll(&p, 1, ms) != 0;
}

void StreamByteSource::handOver(InputStream& in) {
    if (next_ < 0) return;
    char c = static_cast<char>(next_);
    in.unread(&c, 1);
    next_ = -2;
}
