// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <sys/types.h>

// Tells whether a block device number belongs to a CD/DVD drive: the major
// number of SCSI CD-ROM drives (which covers ATAPI and USB drives under
// libata), or an entry in /sys/dev/block whose device is of SCSI peripheral
// type 5 (CD/DVD) or, on older kernels with IDE drives, whose media is
// "cdrom". Disks, partitions and every other device are not.
class CdromCheck {
public:
    static constexpr unsigned kScsiCdromMajor = 11;

    // sysRoot is "" for the system or the test root.
    explicit CdromCheck(std::string sysRoot);

    bool isCdrom(dev_t rdev) const;

private:
    std::string sysRoot_;
};
