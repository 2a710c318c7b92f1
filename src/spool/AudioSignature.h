// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>

// Tells from the first bytes of an uploaded track whether they can be the
// start of audio of its type, so that a text or some other file is refused
// before it becomes a silent track. Bytes too few to tell count as
// plausible; the decoder's own result decides then.
class AudioSignature {
public:
    using Check = bool (*)(const unsigned char* bytes, size_t length);

    // "RIFF" and, at offset 8, "WAVE".
    static bool wav(const unsigned char* bytes, size_t length);
    // An ID3 tag, or a frame sync (0xFF and a byte of 0xE0 or more) in the bytes.
    static bool mp3(const unsigned char* bytes, size_t length);
    // An Ogg page: "OggS".
    static bool ogg(const unsigned char* bytes, size_t length);
};
