// SPDX-License-Identifier: GPL-2.0-or-later
// The Ogg Vorbis header and last-page reader over a file held in memory.
#include <cstdio>

#include "FuzzStream.h"
#include "core/Exception.h"
#include "spool/OggInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStream in(data, size);
    OggInfo info;
    info.fileSize = static_cast<int>(size);
    try {
        parseOggInfo(in.get(), info);
        info.playingSeconds();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
    }
    return 0;
}
