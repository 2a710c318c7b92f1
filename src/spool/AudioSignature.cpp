// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/AudioSignature.h"

#include <cstring>

bool AudioSignature::wav(const unsigned char* bytes, size_t length) {
    // Bytes 4 to 7 hold the RIFF size, which varies, and are not compared.
    return length < 12 || (std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0);
}

bool AudioSignature::mp3(const unsigned char* bytes, size_t length) {
    if (length < 3 || std::memcmp(bytes, "ID3", 3) == 0) return true;
    for (size_t i = 0; i + 1 < length; ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] >= 0xE0) return true;
    return false;
}

bool AudioSignature::ogg(const unsigned char* bytes, size_t length) {
    return length < 4 || std::memcmp(bytes, "OggS", 4) == 0;
}
