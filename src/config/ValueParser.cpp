// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/ValueParser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/Exception.h"

namespace {

// Larger than any 32-bit number, small enough to take one more digit.
constexpr int64_t kBeyond32Bits = int64_t(1) << 33;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// Text that is empty or only blanks leaves an empty word, which matches nothing and throws.
bool ValueParser::parseBoolean(const char* text) {
    const char* begin = text;
    while (isBlank(*begin)) ++begin;
    size_t n = std::strlen(begin);
    while (n > 0 && isBlank(begin[n - 1])) --n;
    std::string word(begin, n);
    const char* w = word.c_str();
    if (strcasecmp(w, "1") == 0 || strcasecmp(w, "on") == 0 || strcasecmp(w, "true") == 0) return true;
    if (strcasecmp(w, "0") == 0 || strcasecmp(w, "off") == 0 || strcasecmp(w, "false") == 0) return false;
    throw new Exception("invalid boolean");
}

int32_t ValueParser::parseInteger(const char* text, int32_t minimum, int32_t maximum) {
    const char* p = text;
    while (*p == ' ') ++p;
    int64_t value;
    // Unlike in parseBoolean, the words must be lower case with nothing after them. They pass the
    // range check too, so "on" with a minimum of 2 throws.
    if (std::strcmp(p, "on") == 0) {
        value = 1;
    } else if (std::strcmp(p, "off") == 0) {
        value = 0;
    } else {
        bool negative = *p == '-';
        if (negative) ++p;
        if (*p == '\0') throw new Exception("invalid integer <%s>", text);
        value = 0;
        for (; *p != '\0'; ++p) {
            if (*p < '0' || *p > '9') throw new Exception("invalid integer <%s>", text);
            // Past the range of 32 bits the digits only keep it out of range.
            if (value <= kBeyond32Bits) value = value * 10 + (*p - '0');
        }
        // The sign is applied in 64 bits, so "-2147483648" is reached without overflow.
        if (negative) value = -value;
    }
    if (value < minimum || value > maximum) throw new Exception("%s", outOfRange(text, minimum, maximum).c_str());
    return static_cast<int32_t>(value);
}

int ValueParser::parseDecimal(const char* text, int minimum, int maximum) {
    const char* p = text;
    if (*p == '-' || *p == '+') ++p;
    if (*p == '\0') throw new Exception("invalid integer value");
    // Checked before strtoll, which would itself skip leading white space and stop quietly at the
    // first other character: " 5" and "5x" both throw here.
    for (const char* d = p; *d != '\0'; ++d)
        if (*d < '0' || *d > '9') throw new Exception("invalid integer value");
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    // The comparison is made in long long, before the cast could cut the value down to a wrong one
    // within the range.
    if (errno == ERANGE || value < minimum || value > maximum)
        throw new Exception("%s", outOfRange(text, minimum, maximum).c_str());
    return static_cast<int>(value);
}

std::string ValueParser::outOfRange(const char* text, int32_t minimum, int32_t maximum) {
    return std::string("out of range <") + text + "> (" + std::to_string(minimum) + " to " + std::to_string(maximum) +
           ")";
}
