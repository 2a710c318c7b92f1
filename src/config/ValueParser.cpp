/*
 * Converts configuration text in three degrees of strictness and reports bad input by throwing an
 * Exception pointer that the catcher owns. parseInteger is lenient and wraps, parseDecimal accepts
 * nothing but a number within range, and parseBoolean knows six words. All three read text up to
 * its terminating zero, so it must not be null.
 */
#include "config/ValueParser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/Exception.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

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

int32_t ValueParser::parseInteger(const char* text) {
    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // Unsigned arithmetic: an over-long number wraps instead of overflowing.
    uint32_t value = 0;
    // Text without digits, such as "" or "-", leaves value at 0 and is no error.
    for (; *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') {
            value = value * 10u + static_cast<uint32_t>(*p - '0');
            continue;
        }
        // Tested at any position, so digits read before it are dropped: "12on" gives 1. These two
        // tests are case-sensitive, unlike parseBoolean.
        if (p[0] == 'o' && p[1] == 'n') return 1;
        if (p[0] == 'o' && p[1] == 'f') return 0;
        throw new Exception("invalid integer <%s>", text);
    }
    // Negating modulo 2^32 gives the right bit pattern for the cast: for "-5" it is 4294967291,
    // which becomes -5.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

int ValueParser::parseDecimal(const char* text) {
    const char* p = text;
    if (*p == '-' || *p == '+') ++p;
    if (*p == '\0') throw new Exception("invalid integer value");
    // strtol alone would accept leading white space and stop silently at trailing text, so each
    // character is checked first.
    for (const char* d = p; *d != '\0'; ++d)
        if (*d < '0' || *d > '9') throw new Exception("invalid integer value");
    // strtol sets errno only on a fault, so an older ERANGE would otherwise be taken for its own.
    errno = 0;
    long value = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, 2147483648 raises no ERANGE, hence the separate comparison with the
    // 32-bit limits.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) throw new Exception("invalid integer value");
    return static_cast<int>(value);
}
