// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// One kind of disc a virtual drive can hold: its name as the tools print it,
// its default capacity and how it can be written. The table of kinds is
// fixed; callers look kinds up by name and keep pointers into the table.
class MediumType {
public:
    const char* name;  // "CD-R", "DVD+RW", "DVD+R_DL", ...
    bool dvd;
    bool erasable;              // can be blanked or rewritten
    bool overwritable;          // one growing session, rewritten in place (DVD+RW style)
                                // (a DVD-RW only once formatted: DriveState::overwritable)
    long defaultCapacity;       // blocks of 2,048 bytes
    const char* mediaInfoName;  // profile text after "Mounted Media:"
    const char* discType;       // the recorder's "Disk type:" text

    // Null for an unknown name.
    static const MediumType* find(const std::string& name);
    static const std::vector<MediumType>& all();
    // "CD-R, CD-RW, ..." for messages.
    static std::string names();
};
