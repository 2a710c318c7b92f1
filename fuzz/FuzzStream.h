// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>

// A read-only stream over the fuzz input, for readers that take a FILE*.
// An empty input is read as an empty stream.
class FuzzStream {
public:
    FuzzStream(const uint8_t* data, size_t size)
        : file_(size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : fopen("/dev/null", "rbe")) {}
    ~FuzzStream() {
        if (file_ != nullptr) fclose(file_);
    }
    FuzzStream(const FuzzStream&) = delete;
    FuzzStream& operator=(const FuzzStream&) = delete;
    FILE* get() const { return file_; }

private:
    FILE* file_;
};
