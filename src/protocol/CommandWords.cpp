// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/CommandWords.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

#include "protocol/ArgumentDecoder.h"

// Splits the line once, here; the other methods work on the stored words, except that line and
// lineContains use the raw text. A replace therefore changes what word returns but not the raw
// line.
CommandWords::CommandWords(const std::string& line, int protocolLevel, bool utf8) : line_(line) {
    size_t pos = 0;
    while (count_ < kMaxWords) {
        size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        std::string word = line.substr(start, end - start);
        // Decoding follows the splitting, so an escaped blank stays inside its argument: at level
        // 4 "a%20b" is one word, "a b".
        words_[count_] = count_ == 0 ? word : ArgumentDecoder::decode(word, protocolLevel, utf8);
        ++count_;
        pos = end;
    }
}

const std::string& CommandWords::word(int i) const {
    // The result is a reference, so the fallback has to outlive the call.
    static const std::string empty;
    return i >= 0 && i < count_ ? words_[i] : empty;
}

bool CommandWords::is(const char* name) const {
    return count_ > 0 && ::strcasecmp(words_[0].c_str(), name) == 0;
}

bool CommandWords::number(int i, int base, long long& value) const {
    if (i <= 0 || i >= count_ || words_[i].empty()) return false;
    const char* text = words_[i].c_str();
    char* end = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so an old error
    // would refuse a good number.
    errno = 0;
    long long result = std::strtoll(text, &end, base);
    // The end test refuses "12x" as a whole, and value is left untouched on failure.
    if (errno != 0 || end == text || *end != '\0') return false;
    value = result;
    return true;
}

bool CommandWords::integer(int i, long long& value) const {
    return number(i, 10, value);
}

bool CommandWords::octal(int i, long long& value) const {
    return number(i, 8, value);
}

void CommandWords::replace(int i, const std::string& text) {
    if (i > 0 && i < count_) words_[i] = text;
}

bool CommandWords::lineContains(const char* text) const {
    return line_.find(text) != std::string::npos;
}
