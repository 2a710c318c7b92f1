// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// The buffered byte reader of a connection, used to parse requests. It can
// mark a position and return to it as long as no more than the mark's limit
// was read past it (the HTTP tokenizer looks one byte ahead this way). The
// reader reads from a descriptor that its Socket owns.
class SocketReader {
public:
    static constexpr int kInitialCapacity = 4096;

    explicit SocketReader(int fd, int capacity = kInitialCapacity);
    SocketReader(const SocketReader&) = delete;
    SocketReader& operator=(const SocketReader&) = delete;

    // The next byte as 0 to 255, or -1 at the end of input or on an error.
    int read();
    // Remembers the position; up to limit bytes may be read past it before
    // the mark is dropped. The buffer grows to hold at least limit + 1,024.
    void mark(int limit);
    // Back to the mark; returns the bytes read since it, 0 without a mark.
    // A mark read past its limit is dropped instead.
    int reset();
    // True at once when bytes are buffered; otherwise true when the
    // descriptor becomes readable within ms milliseconds (an error of the
    // wait counts as true).
    bool waitForInput(int ms);
    // The bytes buffered and not read yet; the buffer and the mark are
    // emptied.
    std::string takeUnread();
    int available() const { return fill_ - pos_; }
    int capacity() const { return static_cast<int>(buffer_.size()); }

private:
    // Makes room and reads more; false at the end of input.
    bool refill();

    int fd_;
    std::vector<unsigned char> buffer_;
    int fill_ = 0;
    int pos_ = 0;
    int mark_ = -1;
    int markLimit_ = 0;
};
