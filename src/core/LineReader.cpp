// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/LineReader.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "core/Exception.h"

namespace {

// Cuts the bytes read from a descriptor into lines, one for each readLine call. readLine searches
// buffer_ and calls fill until a line end is found, the buffer is full or the output has ended,
// then copies the text into line_ and lets consume drop the used bytes. lineLen_ stays above 0
// between calls only after backspaces, so that the next text is appended to what is left of the
// line.
bool isLineEnd(char c) {
    return c == '\n' || c == '\r' || c == '\b';
}

long long monotonicMillis() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

LineReader::LineReader(int fd) : fd_(fd) {
    line_[0] = '\0';
}

const char* LineReader::readLine(int timeoutSeconds) {
    int end;
    for (;;) {
        // Tested on every round, because the newline of a split "\r\n" may arrive only with the
        // fill below; left in place it would come out as an extra empty line.
        if (afterCarriageReturn_ && bufLen_ > 0) {
            afterCarriageReturn_ = false;
            if (buffer_[0] == '\n') consume(1);
        }
        end = findLineEnd();
        if (end >= 0 || bufLen_ == kBufferSize || eof_) break;
        fill(timeoutSeconds);
    }
    if (bufLen_ == 0) return nullptr;

    int textLen = end >= 0 ? end : bufLen_;
    bool lineFull = false;
    // With 4000 characters kept in line_, a text of 200 is cut to 96 here.
    if (textLen > kBufferSize - lineLen_) {
        // a line continued after backspaces that would overflow the line
        // buffer ends here; the rest stays for the next call
        textLen = kBufferSize - lineLen_;
        lineFull = true;
    }
    std::memcpy(line_ + lineLen_, buffer_, textLen);
    lineLen_ += textLen;
    line_[lineLen_] = '\0';

    if (end < 0 || lineFull) {
        lineLen_ = 0;
        consume(textLen);
    } else if (buffer_[end] == '\b') {
        // The returned text is not shortened, as its terminator is already set; only lineLen_ goes
        // back. "ab1\b2\n" yields "ab1", then "ab2".
        int pos = end;
        for (; pos < bufLen_ && buffer_[pos] == '\b'; ++pos) {
            if (lineLen_ > 0) --lineLen_;
        }
        consume(pos);
    } else {
        lineLen_ = 0;
        int pos = end + 1;
        if (buffer_[end] == '\r') {
            if (pos < bufLen_) {
                if (buffer_[pos] == '\n') ++pos;
            } else {
                afterCarriageReturn_ = true;
            }
        }
        consume(pos);
    }
    return line_;
}

bool LineReader::isLineReady() const {
    if (eof_ || bufLen_ == kBufferSize) return true;
    // readLine drops this newline without returning a line, so it does not count as a line end.
    int start = afterCarriageReturn_ && bufLen_ > 0 && buffer_[0] == '\n' ? 1 : 0;
    for (int i = start; i < bufLen_; ++i) {
        if (isLineEnd(buffer_[i])) return true;
    }
    return false;
}

int LineReader::findLineEnd() {
    // scanPos_ stays where the search stopped, so a search after another fill looks at the new
    // bytes only.
    for (; scanPos_ < bufLen_; ++scanPos_) {
        if (isLineEnd(buffer_[scanPos_])) return scanPos_;
    }
    return -1;
}

void LineReader::waitReadable(int timeoutSeconds) {
    // Fixed once, so a poll interrupted by a signal goes on with the time left instead of starting
    // the limit again.
    long long deadline = monotonicMillis() + static_cast<long long>(timeoutSeconds) * 1000;
    for (;;) {
        int wait = -1;
        if (timeoutSeconds > 0) {
            long long left = deadline - monotonicMillis();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        struct pollfd p = {fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, wait);
        if (ready > 0) return;
        if (ready == 0) throw new Exception(Exception::Kind::TIMEOUT, "timeout");
        if (errno != EINTR) return;  // the read reports the fault
    }
}

void LineReader::fill(int timeoutSeconds) {
    if (timeoutSeconds > 0) waitReadable(timeoutSeconds);
    for (;;) {
        // Needs room in the buffer, which readLine ensures: a read of 0 bytes returns 0 and would
        // be taken for the end of output.
        ssize_t n = ::read(fd_, buffer_ + bufLen_, kBufferSize - bufLen_);
        if (n > 0) {
            bufLen_ += static_cast<int>(n);
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitReadable(timeoutSeconds);
            continue;
        }
        // end of output, or a descriptor that can no longer be read
        eof_ = true;
        return;
    }
}

void LineReader::consume(int count) {
    // The two ranges can overlap, which memcpy does not allow.
    std::memmove(buffer_, buffer_ + count, bufLen_ - count);
    bufLen_ -= count;
    scanPos_ = 0;
}
