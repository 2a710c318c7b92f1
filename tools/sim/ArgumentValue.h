// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// Reads the values of "key=value" tool arguments; every reader throws
// Exception* naming the argument when the value does not fit.
class ArgumentValue {
public:
    // A decimal number from min to max.
    static long number(const std::string& argument, const std::string& value, long min, long max);
    // A size with an optional unit: none = bytes, "s" sectors of 2,048 bytes,
    // "k", "m", "g" powers of 1,024.
    static long long size(const std::string& argument, const std::string& value);
    // The text after the first "=" when argument begins with key + "=".
    static bool keyValue(const std::string& argument, const char* key, std::string& value);
};
