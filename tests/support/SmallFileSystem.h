// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

#include "support/TempDir.h"

// A file system of a few pages made for one test (a tmpfs with a size
// limit, mounted on a directory of the test's own), so that a full disk is
// never the machine's own. Mounting needs root: a test without it skips,
// saying why(). The file system is detached when the object goes.
class SmallFileSystem {
public:
    // A new directory of its own, or point (which must exist).
    explicit SmallFileSystem(const char* size = "2m", const std::string& point = "") {
        point_ = point.empty() ? dir_.mkdir("fs") : point;
        std::string options = std::string("size=") + size + ",mode=0700";
        mounted_ = ::mount("tmpfs", point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        error_ = errno;
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(point_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& path() const { return point_; }
    std::string why() const { return std::strerror(error_); }

    // Fills what is left with the file name below the mount point; false
    // when the file could not be made. Removing it frees the room again.
    bool fill(const std::string& name = "filler") const {
        int fd = ::open((point_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        static const char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        // a last piece smaller than a block
        while (::write(fd, block, 1) > 0) {
        }
        ::close(fd);
        return true;
    }

private:
    TempDir dir_{"smallfs"};
    std::string point_;
    bool mounted_ = false;
    int error_ = 0;
};
