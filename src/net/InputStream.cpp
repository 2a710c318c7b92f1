// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/InputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/Exception.h"

// Buffers bytes from a descriptor: pos_ is the next one to hand out, count_ the end of those
// received. The read functions take from that range and, once it is empty, call fillOrEnd, which
// runs the hook and then fills the buffer or receives straight into the caller's memory.
// Subclasses change the source by overriding fill or receive.
InputStream::InputStream(int fd, int capacity) : fd_(fd), buffer_(static_cast<size_t>(capacity)) {}

InputStream::~InputStream() = default;

int InputStream::fill() {
    if (pos_ == count_) pos_ = count_ = 0;
    int n = receive(buffer_.data() + count_, static_cast<int>(buffer_.size()) - count_);
    if (n > 0) count_ += n;
    return n;
}

int InputStream::receive(char* dest, int length) {
    ssize_t n;
    do {
        n = ::read(fd_, dest, static_cast<size_t>(length));
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int InputStream::fillOrEnd(char* dest, int length) {
    if (beforeReceive_) beforeReceive_();
    try {
        return dest != nullptr ? receive(dest, length) : fill();
    } catch (Exception* e) {
        // Takes ownership, so the exception is freed when a closed connection becomes -1;
        // release() passes any other kind on.
        ExceptionPtr owned(e);
        if (e->is(Exception::Kind::CONNECTION_CLOSED)) return -1;
        throw owned.release();
    }
}

int InputStream::read() {
    if (pos_ >= count_ && fillOrEnd() <= 0) return -1;
    // The cast keeps byte 0xFF at 255, apart from the -1 that marks the end.
    return static_cast<unsigned char>(buffer_[static_cast<size_t>(pos_++)]);
}

char* InputStream::readLine(char* buffer, int size) {
    int stored = 0;
    bool ended = false;
    while (stored < size - 1) {
        int c = read();
        if (c < 0) {
            ended = true;
            break;
        }
        if (c == '\n') break;
        buffer[stored++] = static_cast<char>(c);
    }
    // An empty line also stores nothing, but gives "" rather than null because its newline was
    // read.
    if (ended && stored == 0) return nullptr;
    if (size > 0) buffer[stored] = '\0';
    return buffer;
}

int InputStream::read(char* buffer, int offset, int length) {
    if (length <= 0) return length;
    // Bypassing the buffer is right only while it is empty; otherwise newer bytes would overtake
    // the buffered ones.
    if (pos_ >= count_ && length >= static_cast<int>(buffer_.size())) {
        int n = fillOrEnd(buffer + offset, length);
        return n == 0 ? -1 : n;
    }
    if (pos_ >= count_) {
        int n = fillOrEnd();
        if (n < 0) return n;
        // a plain read gives 0 at the end of input; callers loop until -1
        if (n == 0) return -1;
    }
    int n = std::min(length, count_ - pos_);
    std::memcpy(buffer + offset, buffer_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

long InputStream::skip(long n) {
    long skipped = 0;
    while (skipped < n) {
        if (pos_ >= count_ && fillOrEnd() <= 0) break;
        long step = std::min(n - skipped, static_cast<long>(count_ - pos_));
        pos_ += static_cast<int>(step);
        skipped += step;
    }
    return skipped;
}

void InputStream::unread(const char* bytes, int length) {
    if (length <= 0) return;
    std::vector<char> joined(bytes, bytes + length);
    // Three bytes put in front of five unread ones leave pos_ 0 and count_ 8. The buffer grows if
    // they do not fit.
    joined.insert(joined.end(), buffer_.begin() + pos_, buffer_.begin() + count_);
    if (joined.size() > buffer_.size()) buffer_.resize(joined.size());
    std::copy(joined.begin(), joined.end(), buffer_.begin());
    pos_ = 0;
    count_ = static_cast<int>(joined.size());
}
