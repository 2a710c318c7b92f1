// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class Config;

// The configuration file brought in line with the committed values, in
// place: an item's own line is rewritten when it holds another value
// (comments and all other lines stay), a changed item without a line takes over its commented-out line or
// is added at the end, an item at its default is not added, and a drive
// setting is removed, or moved to the end when it differs from its default.
// Works on the text; updateConfigFile reads and writes the file around it.
class ConfigFileUpdate {
public:
    // The text with every item of config brought in line, but the password
    // and the values the checks find out (gracetime, cdrecordWantsTAO).
    static std::string apply(std::string text, const Config& config);
    // Reads the configuration file, applies, and replaces the file with the
    // text (FileText::replace: owner and mode kept, never cut by a full
    // disk). Throws "Cannot open " + path or "Cannot write " + path.
    static void updateConfigFile(const Config& config);

    // The start of the first line that sets name the way the reader reads
    // it (leading blanks, the name in any letter case, then a blank, tab,
    // "=" or the line end), or npos.
    static size_t findLine(const std::string& text, const std::string& name);
    // The start of the first line that is "#" followed by name and a
    // separator, or npos.
    static size_t findCommentLine(const std::string& text, const std::string& name);
};
