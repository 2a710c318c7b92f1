// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The filling of templates (pages, the editor's fields, help texts): every
// marker replaced by its value, with the class debug line that tells how
// long the text was. TextMatch::replaceAll without the line, for callers
// that log nothing.
class TextReplace {
public:
    // Replaces every pattern in text by value, left to right, going on
    // after each inserted value (a value is not searched again). Writes the
    // class debug line "HTTPServer::replace" "length = N" when the pattern
    // is there; the class keeps the name the debug item selects it by.
    static void replace(std::string& text, const std::string& pattern, const std::string& value);
};
