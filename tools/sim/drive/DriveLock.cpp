#include "drive/DriveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Exception.h"
#include "drive/Descriptor.h"

namespace {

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
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            if (errno == ENOENT) throw new Exception("no virtual drive: %s does not exist", path_.c_str());
            throw new Exception("cannot open %s: %s", path_.c_str(), std::strerror(errno));
        }
        if (lockFd(fd_, exclusive_) != 0) {
            int error = errno;
            ::close(fd_);
            fd_ = -1;
            throw new Exception("cannot lock %s: %s", path_.c_str(), std::strerror(error));
        }
        struct stat held, current;
        if (fstat(fd_, &held) == 0 && stat(path_.c_str(), &current) == 0 && held.st_dev == current.st_dev &&
            held.st_ino == current.st_ino) {
            return;
        }
        // Replaced while we waited: lock the file that is there now.
        ::close(fd_);
        fd_ = -1;
    }
}

DriveLock::~DriveLock() {
    if (fd_ >= 0) ::close(fd_);
}

void DriveLock::replace(const std::string& text) {
    std::string pattern = path_ + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw new Exception("cannot create %s: %s", name.data(), std::strerror(errno));
    try {
        struct stat old;
        if (fstat(fd_, &old) == 0) fchmod(fd, old.st_mode & 07777);
        if (lockFd(fd, exclusive_) != 0) throw new Exception("cannot lock %s: %s", name.data(), std::strerror(errno));
        Descriptor::writeAll(fd, text.data(), text.size(), name.data());
        if (::rename(name.data(), path_.c_str()) != 0) {
            throw new Exception("cannot replace %s: %s", path_.c_str(), std::strerror(errno));
        }
    } catch (Exception*) {
        ::close(fd);
        ::unlink(name.data());
        throw;
    }
    ::close(fd_);
    fd_ = fd;
}
