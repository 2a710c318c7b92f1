// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/RootConfigFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Exception.h"
#include "core/File.h"
#include "core/UniqueFd.h"

ScopedFile RootConfigFile::open(const std::string& path) {
    // O_NOFOLLOW makes the open fail with ELOOP when the last component is a link, and O_NONBLOCK
    // keeps a FIFO from stalling it before the type test below.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT) return ScopedFile();
        if (errno == ELOOP)
            throw new Exception("The root configuration file %s is a symbolic link; it is not read", path.c_str());
        // Only a missing file counts as no configuration; other failures, such as a denied
        // permission, are reported.
        throw new Exception("Cannot open the root configuration file %s", path.c_str());
    }
    struct stat st;
    // The test is made on the open descriptor, so it holds for the very file that is read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw new Exception("The root configuration file %s is not a regular file", path.c_str());
    checkOwnerAndMode(st, "The root configuration file " + path);
    std::string dir = File(path.c_str()).getParent().str();
    struct stat dirSt;
    if (::lstat(dir.c_str(), &dirSt) != 0 || !S_ISDIR(dirSt.st_mode))
        throw new Exception("The directory %s of the root configuration file is not a directory", dir.c_str());
    checkOwnerAndMode(dirSt, "The directory " + dir + " of the root configuration file");
    ::fcntl(fd.get(), F_SETFL, 0);
    FILE* file = ::fdopen(fd.get(), "r");
    if (file == nullptr) throw new Exception("Cannot open the root configuration file %s", path.c_str());
    // The stream owns the descriptor from here on. Released any earlier, it would leak when fdopen
    // fails.
    fd.release();
    return ScopedFile(file);
}

void RootConfigFile::checkOwnerAndMode(const struct stat& st, const std::string& what) {
    uid_t owner = trustedOwner();
    if (st.st_uid != owner)
        throw new Exception("%s belongs to uid %u, not to root (uid %u); it is not trusted", what.c_str(),
                            static_cast<unsigned>(st.st_uid), static_cast<unsigned>(owner));
    // Mode 0644 passes and 0664 does not. The sticky bit earns a directory no exception here,
    // unlike in ProgramTrust.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw new Exception("%s is writable by group or others (mode %04o); it is not trusted", what.c_str(),
                            static_cast<unsigned>(st.st_mode & 07777));
}

uid_t RootConfigFile::trustedOwner() {
    const char* value = std::getenv(kTestOwnerVariable);
    if (value == nullptr || *value == '\0') return 0;
    // Real and effective ids are compared to detect set-id programs; AT_SECURE is the kernel's own
    // mark for a process started with raised privileges.
    bool privileged = ::getuid() == 0 || ::geteuid() != ::getuid() || ::getegid() != ::getgid() ||
                      ::getauxval(AT_SECURE) != 0;
    if (privileged) return 0;
    char* end = nullptr;
    errno = 0;
    unsigned long uid = std::strtoul(value, &end, 10);
    // The whole value must be a number: "1000" is taken, while "1000x" or one above 2147483647
    // falls back to root.
    if (errno != 0 || *end != '\0' || uid > 0x7fffffffUL) return 0;
    return static_cast<uid_t>(uid);
}
