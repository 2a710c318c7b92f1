// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/JsonText.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at text[i] (2 to 4), or 0.
size_t utf8Length(const std::string& text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
    // inside the text.
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

void appendEscape(std::string& out, unsigned code) {
    // Room for the backslash, the "u", four digits and the closing null: seven bytes, as the
    // callers pass single byte values.
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", code);
    out += escape;
}

}  // namespace

std::string JsonText::quoted(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            appendEscape(out, c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (size_t n = utf8Length(text, i)) {
            out.append(text, i, n);
            // The loop's own ++i steps over the last byte of the sequence.
            i += n - 1;
        } else {
            appendEscape(out, c);
        }
    }
    return out + "\"";
}
