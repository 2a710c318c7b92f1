// SPDX-License-Identifier: GPL-2.0-or-later
// The MP3 frame header search over a file held in memory.
#include <cstdio>

#include "FuzzStream.h"
#include "core/Exception.h"
#include "spool/MP3Info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStream in(data, size);
    MP3Info info;
    info.fileSize = static_cast<int>(size);
    try {
        parseMP3Info(in.get(), info);
        info.playingSeconds();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
    }
    return 0;
}
