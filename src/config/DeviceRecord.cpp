// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/DeviceRecord.h"

const char* const DeviceRecord::kKeyNames[DeviceRecord::kKeys] = {
    "no", "CD", "CD-R", "CD-RW", "DVD", "DVD-R", "DVD-RW", "DVD+R", "DVD+RW", "DVD-RAM", "DVD+R_DL",
};
