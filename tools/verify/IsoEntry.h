// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One file, directory or symbolic link of an ISO 9660 file system, under
// the name the file system's best naming (Rock Ridge, Joliet or plain ISO
// 9660) gives it. A file's data may lie in several extents.
class IsoEntry {
public:
    std::string name;
    bool directory = false;
    bool symlink = false;
    std::string linkTarget;
    long long size = 0;
    std::vector<std::pair<uint32_t, uint32_t>> extents;  // block, bytes

    uint32_t location() const { return extents.empty() ? 0 : extents.front().first; }
};
