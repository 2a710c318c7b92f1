// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's output, line by line, into a medium record, with the
// facts the writer reads after each line.
#include "FuzzText.h"
#include "core/Exception.h"
#include "engine/steps/CdrecordParser.h"
#include "engine/steps/MediumInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MediumInfo medium;
    CdrecordParser parser(&medium);
    parser.setOverburn((size & 1) != 0);
    time_t now = 1000000;
    for (const std::string& line : FuzzText::lines(FuzzText::of(data, size))) {
        try {
            parser.parseLine(line.c_str(), now++);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
        }
        int written, total;
        parser.progressMB(written, total);
        parser.errorText();
        parser.lastErrorText();
    }
    return 0;
}
