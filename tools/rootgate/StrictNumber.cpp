// SPDX-License-Identifier: GPL-2.0-or-later
#include "StrictNumber.h"

// Builds the value digit by digit and checks the range last.
std::optional<long long> StrictNumber::parse(const std::string& text, long long min, long long max) {
    // 18 digits stay below 10^18, which fits long long, so the loop cannot overflow; leading zeros
    // count as digits.
    if (text.empty() || text.size() > 18) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}
