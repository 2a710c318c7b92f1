// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/MP3Info.h"

#include <sys/stat.h>

#include "core/Exception.h"
#include "core/ScopedFile.h"

namespace {

// kbit/s for the bit-rate indexes 1 to 14.
const int kMpeg1Layer1[14] = {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
const int kMpeg1Layer2[14] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
const int kMpeg1Layer3[14] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int kMpeg2Layer1[14] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
const int kMpeg2Layer23[14] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// index runs from 0 to 14, since parseMP3Info rejects 15 before calling, so index - 1 stays inside
// the 14 entries. Version 1, layer 3, index 9 reads kMpeg1Layer3[8], 128 kbit/s.
int bitrateOf(int version, int layer, int index) {
    if (index == 0) return 1;  // free format
    // The reserved layer code has no bit rate: its playing time shows as 0.
    if (layer == 0) return 0;
    const int* table;
    if (version == 1)
        table = layer == 1 ? kMpeg1Layer1 : layer == 2 ? kMpeg1Layer2 : kMpeg1Layer3;
    else
        table = layer == 1 ? kMpeg2Layer1 : kMpeg2Layer23;
    return table[index - 1];
}

int sampleRateOf(int version, int code) {
    static const int kMpeg1[3] = {44100, 48000, 32000};
    static const int kMpeg2[3] = {22050, 24000, 16000};
    // The tables hold three rates, so the reserved code 3 must leave before it is used as an
    // index.
    if (code == 3) return -1;
    return version == 1 ? kMpeg1[code] : kMpeg2[code];
}

// The two layer bits count downwards: 3 means layer 1, 1 means layer 3, and 0 is the reserved
// code.
int layerOf(int b1) {
    switch (b1 & 0x06) {
    case 0x06: return 1;
    case 0x04: return 2;
    case 0x02: return 3;
    default: return 0;
    }
}

int nextByte(FILE* in) {
    int c = std::getc(in);
    // A file that ends inside the four header bytes holds no usable frame.
    if (c == EOF) throw new Exception("is not a MP3");
    return c;
}

}  // namespace

int MP3Info::playingSeconds() const {
    return bytesPerSecond < 1 ? 0 : fileSize / bytesPerSecond;
}

void parseMP3Info(FILE* in, MP3Info& info) {
    info.skipped = 0;
    int b2;
    for (;;) {
        if (nextByte(in) != 0xFF) {
            info.skipped += 1;
            continue;
        }
        int b1 = std::getc(in);
        // A header needs 0xFF followed by four more set bits; otherwise both bytes count as
        // skipped and the search goes on with the next one.
        if (b1 == EOF || b1 < 0xF0) {
            info.skipped += 2;
            if (b1 == EOF) throw new Exception("is not a MP3");
            continue;
        }
        info.version = (b1 & 0x08) != 0 ? 1 : 2;
        info.layer = layerOf(b1);
        b2 = nextByte(in);
        // Bit-rate index 15 would read past the tables in bitrateOf, so such a match is no header
        // and its three bytes count as skipped.
        if (b2 >= 0xF0) {
            info.skipped += 3;
            continue;
        }
        break;
    }
    info.bitrate = bitrateOf(info.version, info.layer, b2 >> 4);
    info.sampleRate = sampleRateOf(info.version, (b2 & 0x0C) >> 2);
    int b3 = nextByte(in);
    info.channels = (b3 & 0xC0) == 0xC0 ? 1 : 2;
    // 1 kbit/s is 1000 / 8 = 125 bytes a second: 128 kbit/s gives 16000, so a file of 1,600,000
    // bytes plays 100 seconds.
    info.bytesPerSecond = info.bitrate * 125;
}

void readMP3Info(const char* path, MP3Info& info) {
    ScopedFile file(path, "rb");
    if (!file) throw new Exception("Cannot open %s", path);
    parseMP3Info(file.get(), info);
    struct stat st;
    info.fileSize = ::stat(path, &st) == 0 ? static_cast<int>(st.st_size) : 0;
}
