// SPDX-License-Identifier: GPL-2.0-or-later
#include "CdromCheck.h"

#include <sys/sysmacros.h>

#include "SmallFile.h"

// Judges a device number by its major alone where that is enough, and otherwise by attribute files
// in sysfs below sysRoot.
CdromCheck::CdromCheck(std::string sysRoot) : sysRoot_(std::move(sysRoot)) {}

bool CdromCheck::isCdrom(dev_t rdev) const {
    if (major(rdev) == kScsiCdromMajor) return true;
    // Major 8 and minor 0 give "/sys/dev/block/8:0/device/" below the root.
    std::string entry = sysRoot_ + "/sys/dev/block/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev)) +
                        "/device/";
    std::optional<std::string> type = SmallFile::firstLine(entry + "type");
    if (type && *type == "5") return true;
    std::optional<std::string> media = SmallFile::firstLine(entry + "media");
    return media && *media == "cdrom";
}
