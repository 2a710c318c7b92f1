// SPDX-License-Identifier: GPL-2.0-or-later
#include "DiscReader.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Exception.h"
#include "drive/Descriptor.h"

// Opens a disc path and reads blocks through a single descriptor. A virtual drive is locked first
// and stays so as long as this object lives, with session start and size taken from its state; any
// other path is opened and then measured by openDevice(). read() ignores blocks_ and finds the end
// of the disc from a short read.
DiscReader::DiscReader(const std::string& path) : path_(path) {
    if (VirtualDrive::isVirtual(path)) {
        drive_ = std::make_unique<VirtualDrive>(path);
        drive_->open(false);
        const DriveState& s = drive_->state();
        if (s.trayOpen || !s.hasMedium()) throw new Exception("%s: No medium found", path.c_str());
        lastSession_ = s.lastSessionStart();
        blocks_ = s.endOfData();
    }
    // O_NONBLOCK lets a real drive open without a disc, so openDevice() can then ask for its
    // status.
    fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd_.valid()) throw new Exception("%s: %s", path.c_str(), std::strerror(errno));
    if (drive_ == nullptr) openDevice();
}

DiscReader::~DiscReader() = default;

void DiscReader::openDevice() {
    struct stat info;
    if (fstat(fd_.get(), &info) != 0) throw new Exception("%s: %s", path_.c_str(), std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw new Exception("%s: Is a directory", path_.c_str());
    // Image files land here: a partial last block is not counted, so 5,000 bytes give 2 blocks,
    // and lastSession_ stays 0.
    if (!S_ISBLK(info.st_mode)) {
        blocks_ = static_cast<long>(info.st_size / VirtualDrive::kBlock);
        return;
    }
    device_ = true;
    int status = ioctl(fd_.get(), CDROM_DRIVE_STATUS, CDSL_CURRENT);
    if (status == CDS_NO_DISC || status == CDS_TRAY_OPEN) throw new Exception("%s: No medium found", path_.c_str());
    struct cdrom_multisession session;
    std::memset(&session, 0, sizeof session);
    session.addr_format = CDROM_LBA;
    // Without a multisession answer lastSession_ keeps 0, the start of the disc.
    if (ioctl(fd_.get(), CDROMMULTISESSION, &session) == 0 && session.xa_flag) lastSession_ = session.addr.lba;
    off_t end = ::lseek(fd_.get(), 0, SEEK_END);
    blocks_ = end > 0 ? static_cast<long>(end / VirtualDrive::kBlock) : 0;
}

void DiscReader::limitSpeed(int speed) const {
    if (device_ && speed > 0) ioctl(fd_.get(), CDROM_SELECT_SPEED, speed);
}

void DiscReader::read(long block, long count, char* buffer) const {
    size_t bytes = static_cast<size_t>(count * VirtualDrive::kBlock);
    if (block < 0) throw new Exception("read error at block %ld", block);
    size_t done = Descriptor::readAt(fd_.get(), buffer, bytes, static_cast<off_t>(block * VirtualDrive::kBlock), path_);
    // The message names the first block not fully read: 4,096 bytes done from block 10 gives block
    // 12.
    if (done < bytes) {
        throw new Exception("read error at block %ld: beyond the end of the disc",
                            block + static_cast<long>(done / VirtualDrive::kBlock));
    }
}
