// SPDX-License-Identifier: GPL-2.0-or-later
#include "daemon/PidFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

PidFile::Result PidFile::lock(const std::string& path) {
    // O_TRUNC is left out because the file may hold the pid of a running daemon, which readPid()
    // still needs. O_NOFOLLOW makes a symbolic link at path fail to open.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) return Result::Unavailable;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return Result::Unavailable;
        otherPid_ = readPid(fd.get());
        return Result::HeldByOther;
    }
    // The descriptor is moved, not closed and reopened, since closing it would give up the lock.
    fd_.reset(fd.release());
    return Result::Locked;
}

void PidFile::write(pid_t pid) {
    if (!fd_.valid()) return;
    // The file is emptied before the write, or a shorter pid would leave digits of a longer one
    // behind.
    std::string text = std::to_string(static_cast<long>(pid)) + "\n";
    // a failing write leaves a pid file that names no one; the lock still holds
    if (::ftruncate(fd_.get(), 0) != 0 ||
        ::pwrite(fd_.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    }
}

pid_t PidFile::readPid(int fd) {
    // At most 23 of the 24 zeroed bytes are filled, so strtol finds an end.
    char text[24] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    long pid = std::strtol(text, &end, 10);
    return pid > 0 && pid < 0x7fffffffL && end != text ? static_cast<pid_t>(pid) : 0;
}
