// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdio>

// Owns a C stream and closes it when it goes out of scope.
class ScopedFile {
public:
    explicit ScopedFile(FILE* file = nullptr) : file_(file) {}
    // Opens path; mode gets "e" appended, so the descriptor is close-on-exec.
    ScopedFile(const char* path, const char* mode);
    ScopedFile(ScopedFile&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
    ScopedFile& operator=(ScopedFile&& other) noexcept;
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    ~ScopedFile() { close(); }

    FILE* get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    // Closes the stream; false when closing (flushing) failed.
    bool close();

private:
    FILE* file_;
};
