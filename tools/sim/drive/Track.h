// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// One track on a virtual medium: the session it belongs to (counted from 1),
// whether it holds audio, and where it lies in blocks of 2,048 bytes.
class Track {
public:
    int session = 1;
    bool audio = false;
    long start = 0;
    long size = 0;

    long end() const { return start + size; }
};
