// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/WAVInfo.h"

#include <cstdio>

#include "core/Exception.h"
#include "core/ScopedFile.h"
#include "spool/AudioSignature.h"

namespace {

// Low byte first: the bytes 0x44 0xAC give 0xAC44 = 44100. The result lies in 0..65535.
int little16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

// Each byte becomes unsigned before its shift, since a byte of 128 or more shifted by 24 would
// overflow an int.
int little32(const unsigned char* p) {
    return static_cast<int>(static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8) |
                            (static_cast<unsigned>(p[2]) << 16) | (static_cast<unsigned>(p[3]) << 24));
}

}  // namespace

int WAVInfo::playingSeconds() const {
    return bytesPerSecond < 1 ? 0 : dataLength / bytesPerSecond;
}

bool WAVInfo::isCDAudio() const {
    // The channel count is tested first, so the division never sees 0. A blockAlign of 4 gives 4 *
    // 8 / 2 = 16 bits.
    return channels == 2 && blockAlign * 8 / channels == 16 && sampleRate == 44100;
}

void parseWAVInfo(const unsigned char* header, size_t length, WAVInfo& info) {
    // The length test comes first because the reads below reach byte 43.
    if (length < static_cast<size_t>(WAVInfo::kHeaderSize) || !AudioSignature::wav(header, length))
        throw new Exception("is not a WAV");
    info.format = little16(header + 20);
    if (info.format != 1) throw new Exception("has an invalid format");
    info.channels = little16(header + 22);
    info.sampleRate = little32(header + 24);
    info.bytesPerSecond = little32(header + 28);
    info.blockAlign = little16(header + 32);
    info.dataLength = little32(header + 40);
}

void readWAVInfo(const char* path, WAVInfo& info) {
    ScopedFile file(path, "rb");
    if (!file) throw new Exception("Cannot open %s", path);
    unsigned char header[WAVInfo::kHeaderSize];
    // A short read is no error here: parseWAVInfo() rejects n below 44.
    size_t n = std::fread(header, 1, sizeof header, file.get());
    parseWAVInfo(header, n, info);
}
