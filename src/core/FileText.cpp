// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/FileText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/UniqueFd.h"

bool FileText::writeAll(int fd, const std::string& text) {
    return writeAll(fd, text.data(), text.size());
}

bool FileText::writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too, otherwise the loop might never end.
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

size_t FileText::readUpTo(int fd, char* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::read(fd, buffer + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

std::string FileText::readAll(FILE* file) {
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    // fread gives 0 both at the end and on a fault, so a caller has to ask ferror to tell them
    // apart.
    return text;
}

bool FileText::rewriteInPlace(const std::string& path, const std::string& text, mode_t mode) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    off_t length = static_cast<off_t>(text.size());
    if (length > st.st_size && ::posix_fallocate(fd.get(), 0, length) != 0) {
        // what a failed claim may have added goes again
        if (::ftruncate(fd.get(), st.st_size) != 0) {
        }
        return false;
    }
    // The old text is written over, never cut first: its blocks stay the
    // file's until the new text stands.
    // Only the owner may change the mode; a writer of the group keeps it.
    bool modeSet = (st.st_mode & 07777) == mode || ::fchmod(fd.get(), mode) == 0;
    bool ok = modeSet && writeAll(fd.get(), text) && ::ftruncate(fd.get(), length) == 0 && ::fsync(fd.get()) == 0;
    return fd.reset() && ok;
}

namespace {

// A process that is not root may give a new file only itself as owner:
// it replaces a file only when that is its own, and keeps the group.
bool takeOwner(int fd, const std::string& path, uid_t uid, gid_t gid) {
    if (::geteuid() == 0) return ::fchown(fd, uid, gid) == 0;
    struct stat old;
    if (::lstat(path.c_str(), &old) != 0) return errno == ENOENT;
    if (old.st_uid != ::geteuid()) return false;
    return old.st_gid == ::getegid() || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
}

void syncDirectory(const std::string& dir) {
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.valid()) ::fsync(dirFd.get());
}

}  // namespace

bool FileText::replace(const std::string& path, const std::string& text, mode_t mode, uid_t uid, gid_t gid) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = (slash == std::string::npos ? "" : dir) + "." + name + ".XXXXXX";
    UniqueFd fd(::mkostemp(&temp[0], O_CLOEXEC));
    if (!fd.valid()) return (errno == EACCES || errno == EPERM) && rewriteInPlace(path, text, mode);
    if (!takeOwner(fd.get(), path, uid, gid)) {
        fd.reset();
        ::unlink(temp.c_str());
        return rewriteInPlace(path, text, mode);
    }
    bool ok = ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), text) && ::fsync(fd.get()) == 0;
    ok = fd.reset() && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    syncDirectory(dir);
    return true;
}
