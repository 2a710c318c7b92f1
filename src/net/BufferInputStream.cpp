// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/BufferInputStream.h"

#include <algorithm>
#include <cstring>

// Serves a block of memory as a stream that starts again whenever it is used up. The buffer is
// sized to length and zero-filled before the copy; with a length of 0 or less it is empty and
// reads report the end.
BufferInputStream::BufferInputStream(const char* bytes, int length) : InputStream(-1, length > 0 ? length : 0) {
    if (bytes != nullptr && length > 0) std::memcpy(buffer_.data(), bytes, static_cast<size_t>(length));
}

int BufferInputStream::fill() {
    if (pos_ == count_) pos_ = count_ = 0;
    count_ = static_cast<int>(buffer_.size());
    return count_;
}

int BufferInputStream::receive(char* dest, int length) {
    int n = std::min(length, static_cast<int>(buffer_.size()));
    if (n > 0) std::memcpy(dest, buffer_.data(), static_cast<size_t>(n));
    return n;
}
