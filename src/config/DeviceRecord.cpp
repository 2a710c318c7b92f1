// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/DeviceRecord.h"

#include "config/MediumTable.h"

// Key 0 is the drive number, key k medium row k - 1.
const char* DeviceRecord::keyName(int key) {
    return key == 0 ? "no" : MediumTable::row(key - 1).configName;
}
