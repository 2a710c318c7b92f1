// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "config/MediumTable.h"
#include "core/String.h"

// One detected writer or reader. The records live in Config and are rebuilt
// by device detection at every reload; per-device settings are the Integer
// items itemPrefix + "." + key, read through Config::deviceInt.
class DeviceRecord {
public:
    // The per-device keys, in the order of the speeds array: the drive
    // number, then one speed per row of the medium table.
    static constexpr int kKeys = 1 + static_cast<int>(std::size(kMediumRows));
    static const char* keyName(int key);

    String address;
    String itemPrefix;
    String rawDevice;
    String imageFile;
    String description;
    String mediaTypes;
    int speeds[kKeys] = {};
};
