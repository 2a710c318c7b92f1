// SPDX-License-Identifier: GPL-2.0-or-later
#include "drive/Descriptor.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/Exception.h"
#include "core/FileText.h"

long long Descriptor::readFull(int fd, char* buffer, long long count, const std::string& what) {
    long long done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, buffer + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw new Exception("cannot read %s: %s", what.c_str(), std::strerror(errno));
        if (n == 0) break;
        done += n;
    }
    return done;
}

size_t Descriptor::readAt(int fd, char* buffer, size_t count, off_t offset, const std::string& what) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd, buffer + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw new Exception("cannot read %s: %s", what.c_str(), std::strerror(errno));
        // At the end of the file pread gives 0, so 4096 bytes asked for at offset 2048 of a
        // 3072-byte file return 1024.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void Descriptor::writeAll(int fd, const char* data, size_t count, const std::string& what) {
    if (!FileText::writeAll(fd, data, count))
        throw new Exception("cannot write %s: %s", what.c_str(), std::strerror(errno));
}

void Descriptor::writeAt(int fd, const char* data, size_t count, off_t offset, const std::string& what) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(fd, data + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 ends the loop as well, since retrying without progress could go on
        // forever.
        if (n <= 0) throw new Exception("cannot write %s: %s", what.c_str(), std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}
