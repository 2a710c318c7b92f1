// SPDX-License-Identifier: GPL-2.0-or-later
// The session info file (Spindrake.info) read for its counts.
#include "FuzzText.h"
#include "spool/Session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int files = 0, tracks = 0;
    long long sizeKB = 0;
    Session::parseInfoText(FuzzText::of(data, size), &files, &tracks, &sizeKB);
    return 0;
}
