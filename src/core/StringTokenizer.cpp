// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/StringTokenizer.h"

#include "core/NoSuchElementException.h"

StringTokenizer::StringTokenizer(const char* text, const char* delimiters)
    : text_(text ? text : ""), delimiters_(delimiters ? delimiters : "") {}

bool StringTokenizer::isDelimiter(char c) const {
    return delimiters_.find(c) != std::string::npos;
}

bool StringTokenizer::hasMoreTokens() const {
    size_t p = position_;
    while (p < text_.size() && isDelimiter(text_[p])) ++p;
    return p < text_.size();
}

String StringTokenizer::nextToken(const char* delimiters) {
    // The new set stays for later calls. With "a,b;c", a call with "," yields "a" and the next one
    // with ";" yields ",b".
    if (delimiters != nullptr && *delimiters != '\0') delimiters_ = delimiters;
    while (position_ < text_.size() && isDelimiter(text_[position_])) ++position_;
    if (position_ >= text_.size()) throw new NoSuchElementException();
    size_t start = position_;
    while (position_ < text_.size() && !isDelimiter(text_[position_])) ++position_;
    return String(text_.data() + start, static_cast<int>(position_ - start));
}
