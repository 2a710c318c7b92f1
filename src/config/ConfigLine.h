// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// Splits one line of a configuration file into a name and a value.
// A "#" in the first column makes a comment. Otherwise leading blanks and
// tabs are skipped, the name runs up to a blank, tab, "=" or the line end,
// all blanks, tabs and "=" after it are skipped, and the value is the rest
// of the line without the line end and without trailing blanks and tabs.
// The reader hands over pieces of at most kPieceLength characters; a longer
// line arrives as several pieces, each counting as a line of its own.
class ConfigLine {
public:
    static constexpr int kPieceLength = 1023;

    // False for a comment and for a line whose name and value are both
    // empty; then name and value are left empty. A line end ("\n" or
    // "\r\n") at the end of text is not part of the value.
    static bool split(const std::string& text, std::string* name, std::string* value);
    // The pieces of a whole file as the reader takes them: each ends after
    // a "\n" or after kPieceLength characters, and a NUL ends its text.
    static std::vector<std::string> pieces(const std::string& text);
};
