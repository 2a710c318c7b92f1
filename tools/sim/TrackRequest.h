// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// One track to write, as the recorder's command line describes it.
class TrackRequest {
public:
    std::string path;  // "-" is standard input
    bool audio = false;
    long long size = -1;     // bytes from tsize=; -1 when not given
    long long padBytes = 0;  // padsize=
    bool pad = false;        // -pad
    bool isoSize = false;    // -isosize: the size comes from the ISO 9660 volume of path
};
