// SPDX-License-Identifier: GPL-2.0-or-later
#include "VerifyArgs.h"

#include <cerrno>
#include <cstdlib>

#include "core/Exception.h"

namespace {

// Turns the argument list into fields, checking numbers strictly: empty text, trailing characters,
// overflow and values out of range all throw. Options are taken wherever they stand and the
// remaining words are collected, then given their meaning once it is known whether a header was
// asked for.
long number(const std::string& text, long min, long max, const char* what) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < min || value > max) {
        throw new Exception("bad %s: %s", what, text.c_str());
    }
    return value;
}

}  // namespace

void VerifyArgs::parse(const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    for (size_t i = 0; i < arguments.size(); i++) {
        const std::string& a = arguments[i];
        if (a.compare(0, 9, "maxSpeed=") == 0) {
            maxSpeed = static_cast<int>(number(a.substr(9), 1, 999, "maxSpeed"));
        } else if (a == "-readISOHeader") {
            readHeader = true;
        } else if (a == "-keepLinks") {
            keepLinks = true;
        } else if (a == "-version") {
            version = true;
        } else if (!a.empty() && (a[0] != '-' || (readHeader && words.empty()))) {
            // After -readISOHeader the first word may begin with a dash, so that -1 passes as a
            // start block. The option must therefore come before the number.
            words.push_back(a);
        } else {
            throw new Exception("unknown option %s", a.c_str());
        }
    }
    if (version && words.empty() && !readHeader) return;
    if (words.size() != 2) throw new Exception("two arguments expected, %zu given", words.size());
    if (readHeader) {
        start = number(words[0], -1, 100000000, "start block");
    } else {
        source = words[0];
    }
    device = words[1];
}
