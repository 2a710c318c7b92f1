// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>

#include "core/String.h"

// What is known about the medium in a writer. Every reservation wait starts
// it anew (reset). Written by the job thread that holds the writer.
struct MediumInfo {
    int blank = -1;  // -1 unknown, 0 the disc holds tracks, 1 blank
    int blocksTotal = 0;
    int blocksCurrent = 0;
    int blocksRemaining = 0;
    int sectorSize = 2048;
    int imageSectors = 0;
    int singleSession = 0;
    int erasable = 0;
    int imageKB = 0;
    int firstTrackIsData = 0;
    int sessionStart = -1;
    int nextWritable = -1;
    int manufacturerIndex = -2;
    String typeName = "CD-R";
    String preparerText;
    int writeSpeed = 1;
    // The bytes the last write put on the disc, as its tool reported them
    // when it ended (0 when it did not).
    long long writtenBytes = 0;
    // No disc holds more: a tool's figure beyond it is garbled and counts
    // for nothing.
    static constexpr long long kMostBytes = 1LL << 42;
    // The bytes of blocks of unit bytes each, added to writtenBytes or in
    // its place.
    void noteWritten(long long blocks, long long unit, bool add) {
        if (blocks < 0 || blocks > kMostBytes / unit) return;
        long long bytes = blocks * unit;
        writtenBytes = add ? std::min(writtenBytes + bytes, kMostBytes) : bytes;
    }

    void reset() { *this = MediumInfo(); }
};
