// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/ScopedFile.h"

#include <string>

ScopedFile::ScopedFile(const char* path, const char* mode) : file_(nullptr) {
    std::string m(mode);
    m += 'e';
    file_ = std::fopen(path, m.c_str());
}

ScopedFile& ScopedFile::operator=(ScopedFile&& other) noexcept {
    if (this != &other) {
        // Closes the stream held so far, which would leak once file_ is overwritten.
        close();
        file_ = other.file_;
        other.file_ = nullptr;
    }
    return *this;
}

bool ScopedFile::close() {
    if (file_ == nullptr) return true;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}
