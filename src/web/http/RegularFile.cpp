// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Exception.h"

RegularFile::RegularFile(const std::string& path)
    // Non-blocking, so that a FIFO placed in the web directory cannot hold
    // the connection; reads of a regular file are not affected.
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    struct stat st;
    if (!fd_.valid() || ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw new Exception("Cannot open %s", path.c_str());
    size_ = st.st_size;
    modified_ = st.st_mtime;
}

ssize_t RegularFile::read(char* buffer, size_t length) {
    ssize_t n;
    do {
        n = ::read(fd_.get(), buffer, length);
    } while (n < 0 && errno == EINTR);
    return n;
}

std::string RegularFile::readAll() {
    std::string text(static_cast<size_t>(size_), '\0');
    size_t got = 0;
    while (got < text.size()) {
        ssize_t n = read(&text[got], text.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    return text;
}
