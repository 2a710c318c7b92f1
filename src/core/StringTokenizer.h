// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "core/String.h"

// Splits a copy of a text into runs of non-delimiter characters.
class StringTokenizer {
public:
    StringTokenizer(const char* text, const char* delimiters);
    // A non-empty argument replaces the delimiter set. Throws
    // NoSuchElementException* when no token is left.
    String nextToken(const char* delimiters = "");
    bool hasMoreTokens() const;

private:
    bool isDelimiter(char c) const;
    std::string text_;
    std::string delimiters_;
    size_t position_ = 0;
};
