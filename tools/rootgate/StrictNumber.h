// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>

// Reads a decimal number from outside input without the leniency of the C
// library: digits only (no sign, blank, "0x" or trailing text), at most 18
// of them, and within [min, max].
class StrictNumber {
public:
    static std::optional<long long> parse(const std::string& text, long long min, long long max);
};
