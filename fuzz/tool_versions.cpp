// SPDX-License-Identifier: GPL-2.0-or-later
// What the external tools print when the configuration checks them: the
// version lines and features of every tool, read from the same lines.
#include "FuzzText.h"
#include "config/ToolVersionParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines = FuzzText::lines(FuzzText::of(data, size));
    ToolVersionParser::imageToolLine(lines);
    ToolVersionParser::recorderFeatures(lines);
    ToolVersionParser::firstMatch(lines, ToolVersionParser::mpg123Version);
    ToolVersionParser::firstMatch(lines, ToolVersionParser::ogg123Version);
    ToolVersionParser::firstMatch(lines, ToolVersionParser::soxVersion);
    for (const std::string& line : lines) {
        std::string first, second;
        if (ToolVersionParser::firstTwoWords(line, &first, &second)) ToolVersionParser::isDvdVariant(first, second);
        std::string version = ToolVersionParser::growisofsVersionText(line);
        int major = 0, minor = 0;
        ToolVersionParser::majorMinor(version, &major, &minor);
        ToolVersionParser::beforeComma(version);
    }
    return 0;
}
