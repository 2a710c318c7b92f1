#pragma once

#include <cstddef>

class String;
class StringBuffer;

// Writes to a socket or file with a 60-second time-out per wait. Holds its
// own duplicate of the descriptor it is made with, so the creator may close
// its own; the duplicate is closed once, by close() or the destructor.
class PrintWriter {
public:
    explicit PrintWriter(int fd, int timeoutSeconds = 60);
    ~PrintWriter();
    PrintWriter(const PrintWriter&) = delete;
    PrintWriter& operator=(const PrintWriter&) = delete;

    // Writes all bytes; throws Exception* "timeout" (kind TIMEOUT) when the
    // descriptor stays unwritable for the time-out. Other failures end the write quietly
    // (with a class debug line).
    void write(const char* bytes, size_t offset, size_t length);
    void write(const char* text);
    void write(const String& text);
    void write(const StringBuffer& text);
    void close();
    int fd() const { return fd_; }

private:
    bool waitWritable();
    long writeSome(const char* bytes, size_t length);
    int fd_;
    int timeoutSeconds_;
    bool notSocket_ = false;
};
