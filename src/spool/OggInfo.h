// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>

// What an Ogg Vorbis file tells of itself: the identification header's
// channels and sample rate, and the granule position (total samples) of the
// last first-or-last page within the file's final 16 KB.
struct OggInfo {
    int channels = 0;
    int sampleRate = 0;
    int fileSize = 0;
    int64_t granulePosition = 0;
    int vorbisVersion = 0;

    // granulePosition / sampleRate, 0 when the divisor is below 1.
    int playingSeconds() const;
};

// Opens path, takes fileSize from stat and reads the headers. Throws
// Exception* "Cannot open " + path, "no Vorbis identification header",
// "unknown vorbis_version " + number, "Unexpected end of input stream".
void readOggInfo(const char* path, OggInfo& info);
// The same over a stream positioned at its start, with info.fileSize set.
void parseOggInfo(FILE* in, OggInfo& info);
