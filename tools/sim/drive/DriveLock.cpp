// SPDX-License-Identifier: GPL-2.0-or-later
#include "drive/DriveLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/Exception.h"
#include "drive/Descriptor.h"

namespace {

// Takes a blocking flock() on a state file that may be swapped while waiting, and carries it over
// to each new version. The constructor opens, locks and then compares inodes, starting over on a
// mismatch; replace() builds a locked temporary file and renames it into place. Both lock through
// one helper that retries when a signal interrupts the wait, so a failure it returns is a real
// error.
int lockFd(int fd, bool exclusive) {
    int result;
    do {
        result = flock(fd, exclusive ? LOCK_EX : LOCK_SH);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

DriveLock::DriveLock(const std::string& statePath, bool exclusive) : path_(statePath), exclusive_(exclusive) {
    while (true) {
        fd_.reset(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd_.valid()) {
            if (errno == ENOENT) throw new Exception("no virtual drive: %s does not exist", path_.c_str());
            throw new Exception("cannot open %s: %s", path_.c_str(), std::strerror(errno));
        }
        if (lockFd(fd_.get(), exclusive_) != 0)
            throw new Exception("cannot lock %s: %s", path_.c_str(), std::strerror(errno));
        // A process that waited on the old inode gets its lock only after the rename, when the
        // path already leads elsewhere; comparing device and inode exposes that.
        struct stat held, current;
        if (fstat(fd_.get(), &held) == 0 && stat(path_.c_str(), &current) == 0 && held.st_dev == current.st_dev &&
            held.st_ino == current.st_ino) {
            return;
        }
        // Replaced while we waited: the next round locks the file that is there now.
    }
}

DriveLock::~DriveLock() = default;

void DriveLock::replace(const std::string& text) {
    // The temporary file shares the state file's directory because rename() cannot cross file
    // systems.
    std::string pattern = path_ + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    UniqueFd fd(mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid()) throw new Exception("cannot create %s: %s", name.data(), std::strerror(errno));
    try {
        struct stat old;
        // mkostemp() creates the file with mode 0600, so the old permission bits are copied to
        // keep access as it was.
        if (fstat(fd_.get(), &old) == 0) fchmod(fd.get(), old.st_mode & 07777);
        if (lockFd(fd.get(), exclusive_) != 0)
            throw new Exception("cannot lock %s: %s", name.data(), std::strerror(errno));
        Descriptor::writeAll(fd.get(), text.data(), text.size(), name.data());
        if (::rename(name.data(), path_.c_str()) != 0) {
            throw new Exception("cannot replace %s: %s", path_.c_str(), std::strerror(errno));
        }
    } catch (Exception*) {
        ::unlink(name.data());
        throw;
    }
    fd_.reset(fd.release());
}
