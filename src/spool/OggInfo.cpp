// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/OggInfo.h"

#include <sys/stat.h>

#include "core/Exception.h"
#include "core/ScopedFile.h"

namespace {

constexpr long kTailBytes = 16384;

// Reads until the bytes of pattern have been seen in a row. A byte that
// does not match restarts the comparison with the byte after it and is
// remembered as the byte before the next candidate (before is -1 when the
// match began right after an earlier one). Returns false at end of input.
bool scanFor(FILE* in, const unsigned char* pattern, int length, int& before) {
    int matched = 0;
    before = -1;
    for (;;) {
        int c = std::getc(in);
        if (c == EOF) return false;
        if (c == pattern[matched]) {
            if (++matched == length) return true;
        } else {
            matched = 0;
            before = c;
        }
    }
}

bool readLittleEndian(FILE* in, int bytes, uint64_t& value) {
    value = 0;
    for (int i = 0; i < bytes; ++i) {
        int c = std::getc(in);
        if (c == EOF) return false;
        value |= static_cast<uint64_t>(c) << (8 * i);
    }
    return true;
}

uint32_t field32(FILE* in) {
    uint64_t value;
    if (!readLittleEndian(in, 4, value)) throw new Exception("Unexpected end of input stream");
    return static_cast<uint32_t>(value);
}

void findIdentificationHeader(FILE* in) {
    static const unsigned char kVorbis[] = {'v', 'o', 'r', 'b', 'i', 's'};
    int before;
    do {
        if (!scanFor(in, kVorbis, 6, before)) throw new Exception("no Vorbis identification header");
    } while (before != 0x01);
}

// Scans the pages from the current position to the end of the file.
int64_t lastFirstOrLastGranule(FILE* in) {
    static const unsigned char kCapture[] = {'O', 'g', 'g', 'S', 0x00};
    int64_t granule = 0;
    int before;
    while (scanFor(in, kCapture, 5, before)) {
        int type = std::getc(in);
        uint64_t value;
        if (type == EOF || !readLittleEndian(in, 8, value)) break;
        if ((type & 0x06) != 0) granule = static_cast<int64_t>(value);
    }
    return granule;
}

}  // namespace

int OggInfo::playingSeconds() const {
    return sampleRate < 1 ? 0 : static_cast<int>(granulePosition / sampleRate);
}

void parseOggInfo(FILE* in, OggInfo& info) {
    findIdentificationHeader(in);
    info.vorbisVersion = static_cast<int32_t>(field32(in));
    if (info.vorbisVersion > 0) throw new Exception("unknown vorbis_version %d", info.vorbisVersion);
    int channels = std::getc(in);
    if (channels == EOF) throw new Exception("Unexpected end of input stream");
    info.channels = channels;
    info.sampleRate = static_cast<int>(field32(in));
    // The stream's length is in the last pages; a file shorter than the
    // tail is scanned from here.
    long tail = static_cast<long>(info.fileSize) - kTailBytes;
    if (std::ftell(in) >= 0 && tail >= 0) std::fseek(in, tail, SEEK_SET);
    info.granulePosition = lastFirstOrLastGranule(in);
}

void readOggInfo(const char* path, OggInfo& info) {
    struct stat st;
    info.fileSize = ::stat(path, &st) == 0 ? static_cast<int>(st.st_size) : 0;
    ScopedFile file(path, "rb");
    if (!file) throw new Exception("Cannot open %s", path);
    parseOggInfo(file.get(), info);
}
