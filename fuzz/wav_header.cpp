// SPDX-License-Identifier: GPL-2.0-or-later
// The WAV header reader over a file's first bytes.
#include "core/Exception.h"
#include "spool/WAVInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WAVInfo info;
    try {
        parseWAVInfo(data, size, info);
        info.playingSeconds();
        info.isCDAudio();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
    }
    return 0;
}
