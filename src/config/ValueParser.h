// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <limits>
#include <string>

// Turns the text of a configuration value into a truth value or a number.
// Used for the configuration file, the editor and the per-device items; the
// functions look at nothing but their argument, so they can be fed any bytes.
class ValueParser {
public:
    // Blanks and tabs around the text are ignored; "1", "on", "true" and
    // "0", "off", "false" in any letter case. Anything else throws
    // Exception* "invalid boolean".
    static bool parseBoolean(const char* text);

    // Leading blanks, then either the word "on" (1) or "off" (0), or an
    // optional "-" and decimal digits up to the end. Anything else, an empty
    // text included, throws Exception* "invalid integer <" + text + ">"; a
    // number below minimum or above maximum throws outOfRange's text.
    static int32_t parseInteger(const char* text, int32_t minimum = std::numeric_limits<int32_t>::min(),
                                int32_t maximum = std::numeric_limits<int32_t>::max());

    // The whole text must be an optional sign and decimal digits, else
    // Exception* "invalid integer value" is thrown; a number outside
    // minimum to maximum throws outOfRange's text. Used by the keywords
    // maxCopies, statusPortNo and waitForCD.
    static int parseDecimal(const char* text, int minimum = std::numeric_limits<int>::min(),
                            int maximum = std::numeric_limits<int>::max());

    // "out of range <" + text + "> (" + minimum + " to " + maximum + ")".
    static std::string outOfRange(const char* text, int32_t minimum, int32_t maximum);

    // How a truth value is written in a configuration line.
    static const char* onOff(bool value) { return value ? "on" : "off"; }
};
