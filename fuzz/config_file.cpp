// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration reader over a whole file's text, into the items of one
// configuration made at the first input, as reloads read the file again
// and again (a fresh configuration per input would cost most of the time).
#include "FuzzText.h"
#include "config/Config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Config* config = new Config("/nonexistent/config");
    config->readText(FuzzText::of(data, size), "config", (size & 1) != 0);
    return 0;
}
