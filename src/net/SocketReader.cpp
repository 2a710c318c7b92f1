// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/SocketReader.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

SocketReader::SocketReader(int fd, int capacity) : fd_(fd), buffer_(static_cast<size_t>(capacity)) {}

int SocketReader::read() {
    if (pos_ >= fill_ && !refill()) return -1;
    return buffer_[static_cast<size_t>(pos_++)];
}

void SocketReader::mark(int limit) {
    size_t wanted = static_cast<size_t>(limit) + 1024;
    if (buffer_.size() < wanted) buffer_.resize(wanted);
    mark_ = pos_;
    markLimit_ = limit;
}

int SocketReader::reset() {
    if (mark_ < 0) return 0;
    // With a limit of 1 and two bytes read, n is 2: the mark goes, pos_ stays, and 2 is still
    // returned.
    int n = pos_ - mark_;
    if (n > markLimit_)
        mark_ = -1;
    else
        pos_ = mark_;
    return n;
}

bool SocketReader::refill() {
    if (mark_ < 0 || pos_ - mark_ > markLimit_) {
        fill_ = pos_ = 0;
        mark_ = -1;
    } else if (mark_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + mark_, static_cast<size_t>(fill_ - mark_));
        pos_ -= mark_;
        fill_ -= mark_;
        mark_ = 0;
    }
    if (fill_ >= capacity()) {
        // mark() keeps 1,024 bytes free beyond its limit; this only guards it
        fill_ = pos_ = 0;
        mark_ = -1;
    }
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.data() + fill_, static_cast<size_t>(capacity() - fill_));
    } while (n < 0 && errno == EINTR);
    // End of input and errors look the same to read, which returns -1 for both.
    if (n <= 0) return false;
    fill_ += static_cast<int>(n);
    return true;
}

bool SocketReader::waitForInput(int ms) {
    if (pos_ < fill_) return true;
    // poll rather than select: descriptors above 1,023 are common under load
    struct pollfd p = {fd_, POLLIN, 0};
    return ::poll(&p, 1, ms) != 0;
}

std::string SocketReader::takeUnread() {
    std::string rest(reinterpret_cast<const char*>(buffer_.data()) + pos_, static_cast<size_t>(fill_ - pos_));
    fill_ = pos_ = 0;
    mark_ = -1;
    return rest;
}
