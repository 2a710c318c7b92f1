#pragma once

#include <vector>

// The buffered input stream of a connection, for command lines and bulk
// data. fill() brings more bytes into the buffer; subclasses read them over
// SSL or take them from memory. The stream reads from a descriptor that its
// Socket owns.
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
    // Up to length bytes into buffer + offset, at most what one fill gives;
    // the count, or -1 at the end of input (a negative fill result as it is).
    // A length of 0 or less is returned unchanged.
    int read(char* buffer, int offset, int length);
    // Advances n bytes, or fewer when the input ends; returns the count.
    long skip(long n);
    // Puts bytes in front of those not read yet (bytes a request parser
    // buffered elsewhere, handed over to this stream).
    void unread(const char* bytes, int length);

    int getFd() const { return fd_; }
    // Bytes buffered and not read yet.
    int available() const { return count_ - pos_; }

protected:
    // Reads more into the free part of the buffer (from the start when all
    // was read); returns the read's result, adding a positive one to count_.
    virtual int fill();
    // fill(), with an SSL connection's end turned into the end of input.
    int fillOrEnd();

    int fd_;
    std::vector<char> buffer_;
    int pos_ = 0;
    int count_ = 0;
};
