// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/steps/CdrdaoParser.h"

#include <cstdio>

#include "engine/steps/MediumInfo.h"

void CdrdaoParser::parseLine(const char* line) {
    progressLine_ = false;
    if (line == nullptr) return;
    if (!trackLine(line) && !progress(line)) blocksWritten(line);
}

bool CdrdaoParser::trackLine(const char* line) {
    int track, mode;
    if (std::sscanf(line, "%d DATA %d", &track, &mode) != 2) return false;
    if (track == 1 && medium_ != nullptr) medium_->firstTrackIsData = 1;
    return true;
}

bool CdrdaoParser::blocksWritten(const char* line) {
    long long blocks;
    if (std::sscanf(line, "Wrote %lld blocks.", &blocks) != 1 || blocks < 0) return false;
    // a block of a data track holds 2,048 bytes, of an audio track 2,352
    if (medium_ != nullptr) medium_->noteWritten(blocks, medium_->firstTrackIsData ? 2048 : 2352, false);
    return true;
}

bool CdrdaoParser::progress(const char* line) {
    int written, total, buffer = 100;
    int count = std::sscanf(line, "Wrote %d of %d MB (Buffer %d", &written, &total, &buffer);
    if (count < 2) return false;
    // Newer versions of the tool name two buffers, "(Buffers 98% 100%)":
    // the first one is the tool's own fifo.
    if (count == 2) std::sscanf(line, "Wrote %*d of %*d MB (Buffers %d", &buffer);
    writtenMB_ = written;
    totalMB_ = total;
    bufferPercent_ = buffer;
    progressLine_ = true;
    return true;
}
