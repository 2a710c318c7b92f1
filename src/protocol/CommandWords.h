// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// One command line taken apart: the command word and arguments 1 to 5,
// split at blanks (runs of blanks count as one); words beyond the sixth are
// not looked at. The arguments are decoded by the client's protocol level
// (ArgumentDecoder); the command word and the raw line stay as sent.
class CommandWords {
public:
    static constexpr int kMaxWords = 6;

    CommandWords(const std::string& line, int protocolLevel, bool utf8);

    // Number of words, command word included (0 for an empty line).
    int count() const { return count_; }
    // Word i (0 is the command word); "" beyond the count.
    const std::string& word(int i) const;
    const std::string& command() const { return words_[0]; }
    const std::string& line() const { return line_; }
    // The command word equals name, letter case ignored.
    bool is(const char* name) const;
    // Word i as a whole decimal integer (optionally signed); false when it
    // is missing or not a number.
    bool integer(int i, long long& value) const;
    // Word i as an octal number.
    bool octal(int i, long long& value) const;
    // Replaces word i (the dispatcher puts a password's hash in place).
    void replace(int i, const std::string& text);
    // True when the raw line contains text anywhere.
    bool lineContains(const char* text) const;

private:
    bool number(int i, int base, long long& value) const;

    std::string line_;
    std::string words_[kMaxWords];
    int count_ = 0;
};
