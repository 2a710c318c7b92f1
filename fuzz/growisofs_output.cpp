// SPDX-License-Identifier: GPL-2.0-or-later
// The DVD writer tool's output, line by line, into a medium record, with
// the facts the writer reads after each line and the run's result.
#include <cstdlib>

#include "FuzzText.h"
#include "core/Exception.h"
#include "engine/steps/GrowisofsParser.h"
#include "engine/steps/MediumInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MediumInfo medium;
    GrowisofsParser parser(medium, "/dev/dvd");
    for (const std::string& line : FuzzText::lines(FuzzText::of(data, size))) {
        try {
            parser.parseLine(line.c_str());
        } catch (Exception* e) {
            ExceptionPtr owned(e);
        }
        if (parser.percent() < -1 || parser.percent() > 100) std::abort();
        if (parser.timeoutSeconds() <= 0) std::abort();
        long long percent = 0, done = 0;
        GrowisofsParser::byteProgress(line.c_str(), percent, done);
        parser.hints();
    }
    GrowisofsParser::capacity(medium);
    GrowisofsParser::resultFailure(size > 0 ? data[0] : 0, parser.lastError());
    return 0;
}
