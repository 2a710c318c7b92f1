#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Owns one file descriptor and closes it when it goes (standard input,
// output and error are never closed). The static helpers do the read and
// write loops every tool needs; they retry interrupted calls and throw
// Exception* naming what failed.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd);

    // Reads until count bytes arrived or the input ended; returns the count read.
    static long long readFull(int fd, char* buffer, long long count, const std::string& what);
    // As readFull, from a file offset.
    static size_t readAt(int fd, char* buffer, size_t count, off_t offset, const std::string& what);
    static void writeAll(int fd, const char* data, size_t count, const std::string& what);
    static void writeAt(int fd, const char* data, size_t count, off_t offset, const std::string& what);

private:
    int fd_;
};
