// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <functional>

class String;
class StringBuffer;

// Writes to a socket or file with a 60-second time-out per wait. Holds its
// own duplicate of the descriptor it is made with, so the creator may close
// its own; the duplicate is closed once, by close() or the destructor. A
// writer over a sink (an encrypted connection) hands every write to it
// instead; the sink keeps its own time-out.
class PrintWriter {
public:
    // Takes the bytes and tells whether all of them went out.
    using Sink = std::function<bool(const char* bytes, size_t length)>;

    explicit PrintWriter(int fd, int timeoutSeconds = 60);
    explicit PrintWriter(Sink sink);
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
    Sink sink_;
    bool notSocket_ = false;
};
