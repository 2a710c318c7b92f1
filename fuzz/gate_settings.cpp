// SPDX-License-Identifier: GPL-2.0-or-later
// The root gate's settings file.
#include "FuzzText.h"
#include "GateSettings.h"
#include "HelperError.h"

// Bad settings may be refused with HelperError; any other exception escapes and counts as a
// finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        GateSettings::fromText(FuzzText::of(data, size), "settings");
    } catch (const HelperError&) {
    }
    return 0;
}
