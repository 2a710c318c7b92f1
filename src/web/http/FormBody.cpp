// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/FormBody.h"

#include "core/HexDigit.h"

// Decodes a posted form. fields cuts the raw body at "&" and at the first "=" of each part, then
// passes name and value separately to decode, which works byte by byte and can also take a whole
// body.
FormBody::Fields FormBody::fields(const std::string& body) {
    Fields fields;
    for (size_t pos = 0; pos <= body.size();) {
        size_t end = body.find('&', pos);
        if (end == std::string::npos) end = body.size();
        // Neither an encoded "&" nor an encoded "=" divides: each part is
        // decoded on its own.
        size_t equals = body.find('=', pos);
        if (equals < end)
            fields.emplace_back(decode(body.substr(pos, equals - pos)), decode(body.substr(equals + 1, end - equals - 1)));
        pos = end + 1;
    }
    return fields;
}

std::string FormBody::decode(const std::string& body) {
    std::string text;
    text.reserve(body.size());
    bool afterCR = false;
    for (size_t i = 0; i < body.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(body[i]);
        // A "%" without two hexadecimal digits after it stays as it is. A decoded byte skips the
        // branches below, so "%26" gives "&" and "%2B" gives "+".
        if (c == '%' && i + 2 < body.size()) {
            int high = HexDigit::value(body[i + 1]), low = HexDigit::value(body[i + 2]);
            if (high >= 0 && low >= 0) {
                c = static_cast<unsigned char>(high * 16 + low);
                i += 2;
            }
        } else if (c == '&') {
            c = '\n';
        } else if (c == '+') {
            c = ' ';
        }
        // The CR has already given the line end, so its LF is dropped: "a%0D%0Ab" becomes two
        // lines, not three.
        if (c == '\n' && afterCR) {
            afterCR = false;
            continue;
        }
        afterCR = c == '\r';
        if (c == '\r') c = '\n';
        text += c >= 128 ? '_' : static_cast<char>(c);
    }
    return text;
}
