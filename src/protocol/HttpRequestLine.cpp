// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/HttpRequestLine.h"

#include <cstring>
#include <strings.h>

namespace {

// Recognises a request line by its shape: looksLike splits at the first two blanks and tests the
// method against this list, then the target and the version.
const char* const kMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "TRACE", "CONNECT"};

// word is not terminated after the method, so the lengths must match too: "GETX" is not GET.
bool isMethod(const char* word, size_t length) {
    for (const char* method : kMethods)
        if (std::strlen(method) == length && ::strncasecmp(word, method, length) == 0) return true;
    return false;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool HttpRequestLine::looksLike(const char* line) {
    if (line == nullptr) return false;
    const char* target = std::strchr(line, ' ');
    if (target == nullptr || !isMethod(line, static_cast<size_t>(target - line))) return false;
    ++target;
    const char* version = std::strchr(target, ' ');
    if (version == nullptr || version == target) return false;
    ++version;
    // The tests stop at the first mismatch, so nothing behind the terminating NUL is read.
    return std::strncmp(version, "HTTP/", 5) == 0 && isDigit(version[5]) && version[6] == '.' && isDigit(version[7]) &&
           version[8] == '\0';
}
