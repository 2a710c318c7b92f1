// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>

// The fields of a canonical 44-byte WAV header that the server uses. The
// chunk names "fmt " and "data" are not checked; the bits per sample are
// blockAlign * 8 / channels.
struct WAVInfo {
    static constexpr int kHeaderSize = 44;

    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    int bytesPerSecond = 0;
    int blockAlign = 0;
    int dataLength = 0;

    // dataLength / bytesPerSecond, 0 when the divisor is below 1.
    int playingSeconds() const;
    // 2 channels of 16 bits at 44,100 samples a second.
    bool isCDAudio() const;
};

// Opens path and reads its header. Throws Exception* "Cannot open " + path,
// "is not a WAV", "has an invalid format".
void readWAVInfo(const char* path, WAVInfo& info);
// The same over the first length bytes of a file.
void parseWAVInfo(const unsigned char* header, size_t length, WAVInfo& info);
