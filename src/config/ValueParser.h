#pragma once

#include <cstdint>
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

    // Leading blanks, an optional "-", decimal digits. A non-digit ends the
    // number: "on..." gives 1 and "of..." gives 0, anything else throws
    // Exception* "invalid integer <" + text + ">". No range check: the number
    // wraps around in 32 bits.
    static int32_t parseInteger(const char* text);

    // The whole text must be an optional sign and decimal digits within the
    // range of int, else Exception* "invalid integer value" is thrown. Used
    // by the keywords maxCopies, statusPortNo and waitForCD.
    static int parseDecimal(const char* text);

    // How a truth value is written in a configuration line.
    static const char* onOff(bool value) { return value ? "on" : "off"; }
};
