// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <vector>

// The buffered input stream of a connection, for command lines and bulk
// data. fill() brings more bytes into the buffer through receive(), which
// subclasses replace to read over SSL or take the bytes from memory. A bulk
// read of at least the buffer's size while nothing is buffered goes
// straight into the caller's memory, saving a copy and many small reads.
// The stream reads from a descriptor that its Socket owns.
class InputStream {
public:
    static constexpr int kCapacity = 16384;

    explicit InputStream(int fd, int capacity = kCapacity);
    virtual ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // The next byte as 0 to 255, or -1 at the end of input. An Exception*
    // from fill() of the kind CONNECTION_CLOSED is the end of input too;
    // any other is passed on.
    int read();
    // Bytes up to a newline (which is consumed, not stored) or until size - 1
    // bytes are stored, NUL-terminated; a carriage return stays in the text.
    // At the end of input the bytes read so far, or null when there were
    // none.
    char* readLine(char* buffer, int size);
    // Up to length bytes into buffer + offset, at most what is buffered or
    // what one read of the source gives; the count, or -1 at the end of
    // input (a negative read result as it is). A length of 0 or less is
    // returned unchanged.
    int read(char* buffer, int offset, int length);
    // Advances n bytes, or fewer when the input ends; returns the count.
    long skip(long n);
    // Puts bytes in front of those not read yet (bytes a request parser
    // buffered elsewhere, handed over to this stream).
    void unread(const char* bytes, int length);

    int getFd() const { return fd_; }
    // Called before every read of the source, which may wait for the peer:
    // a reader that holds back replies sends them here.
    void setBeforeReceive(std::function<void()> hook) { beforeReceive_ = std::move(hook); }
    // Bytes buffered and not read yet.
    int available() const { return count_ - pos_; }

protected:
    // Reads more into the free part of the buffer (from the start when all
    // was read) with receive(); returns its result, adding a positive one to
    // count_.
    virtual int fill();
    // One read of up to length bytes from the source into dest (the
    // descriptor here, an interrupted read repeated); the read's result.
    virtual int receive(char* dest, int length);
    // fill(), or receive() into dest when dest is not null, with an SSL
    // connection's end turned into the end of input.
    int fillOrEnd(char* dest = nullptr, int length = 0);

    int fd_;
    std::function<void()> beforeReceive_;
    std::vector<char> buffer_;
    int pos_ = 0;
    int count_ = 0;
};
