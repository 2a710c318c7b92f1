// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/ArgumentDecoder.h"

#include "core/HexDigit.h"
#include "core/Utf8.h"

namespace {

// The value of count hex digits at word[pos], or -1.
long hexAt(const std::string& word, size_t pos, size_t count) {
    if (pos + count > word.size()) return -1;
    long value = 0;
    for (size_t i = 0; i < count; ++i) {
        int digit = HexDigit::value(word[pos + i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::string ArgumentDecoder::decode(const std::string& word, int protocolLevel, bool utf8) {
    return protocolLevel > 3 ? decodePercent(word, utf8) : decodeBackslash(word);
}

std::string ArgumentDecoder::decodePercent(const std::string& word, bool utf8) {
    std::string out;
    size_t i = 0;
    while (i < word.size()) {
        if (word[i] != '%') {
            out += word[i++];
            continue;
        }
        bool wide = i + 1 < word.size() && word[i + 1] == 'u';
        // "%41" gives 4 * 16 + 1 = 65, the letter A; "%u20AC" gives 8364.
        long code = wide ? hexAt(word, i + 2, 4) : hexAt(word, i + 1, 2);
        if (code < 0) {
            out += '_';
            // an invalid escape consumes the "%" and one more character
            // ("%u": the "u" and the first digit too)
            i += wide ? 3 : 2;
            if (i > word.size()) i = word.size();
            continue;
        }
        if (code == 0)
            out += '_';
        else
            appendCode(out, static_cast<unsigned>(code), utf8);
        i += wide ? 6 : 3;
    }
    return out;
}

std::string ArgumentDecoder::decodeBackslash(const std::string& word) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '\\') {
            out += word[i];
            continue;
        }
        if (++i == word.size()) break;  // a trailing backslash ends the argument
        // The character after the backslash has already been stepped over, so a doubled backslash
        // gives a single one.
        out += word[i] == '_' ? ' ' : word[i];
    }
    return out;
}

void ArgumentDecoder::appendCode(std::string& out, unsigned code, bool utf8) {
    // "%E4" (228) becomes two bytes with utf8 and the byte E4 without; 8364 without utf8 becomes
    // "_".
    if (code < 128)
        out += static_cast<char>(code);
    else if (utf8)
        out += Utf8::of(code);
    else if (code <= 255)
        out += static_cast<char>(code);
    else
        out += '_';
}
