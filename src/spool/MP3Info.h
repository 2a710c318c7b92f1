// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdio>

// What the first frame header of an MP3 file tells: channels, sample rate,
// bit rate and so the playing time of a file of constant bit rate.
struct MP3Info {
    int channels = 0;    // 1 or 2
    int sampleRate = 0;  // Hz, -1 for the reserved code
    int bytesPerSecond = 0;
    int fileSize = 0;
    int skipped = 0;  // bytes before the first frame header (an ID3 tag)
    int version = 0;  // 1 MPEG-1, 2 MPEG-2
    int layer = 0;    // 0 to 3
    int bitrate = 0;  // kbit/s

    // fileSize / bytesPerSecond, 0 when the divisor is below 1.
    int playingSeconds() const;
};

// Opens path, reads its first frame header and takes fileSize from stat.
// Throws Exception* "Cannot open " + path, "is not a MP3".
void readMP3Info(const char* path, MP3Info& info);
// The frame header search over the stream from its current position;
// fileSize is left to the caller. Throws "is not a MP3".
void parseMP3Info(FILE* in, MP3Info& info);
