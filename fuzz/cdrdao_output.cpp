// SPDX-License-Identifier: GPL-2.0-or-later
// The disc-at-once tool's output, line by line, into a medium record.
#include "FuzzText.h"
#include "engine/steps/CdrdaoParser.h"
#include "engine/steps/MediumInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MediumInfo medium;
    CdrdaoParser parser(&medium);
    for (const std::string& line : FuzzText::lines(FuzzText::of(data, size))) parser.parseLine(line.c_str());
    return 0;
}
