// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "core/String.h"

// One detected writer or reader. The records live in Config and are rebuilt
// by device detection at every reload; per-device settings are the Integer
// items itemPrefix + "." + key, read through Config::deviceInt.
class DeviceRecord {
public:
    // The per-device keys, in the order of the speeds array.
    static constexpr int kKeys = 11;
    static const char* const kKeyNames[kKeys];

    String address;
    String itemPrefix;
    String rawDevice;
    String imageFile;
    String description;
    String mediaTypes;
    int speeds[kKeys] = {};
};
