// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/NameEncoder.h"

#include <cstdio>

namespace {

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The code of a UTF-8 sequence of two or three bytes at name[i] (its length
// in length), or -1 when there is none.
long utf8At(const std::string& name, size_t i, size_t& length) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0xC2 && c <= 0xDF && i + 1 < name.size() && continuation(name[i + 1])) {
        length = 2;
        return ((c & 0x1F) << 6) | (name[i + 1] & 0x3F);
    }
    if (c >= 0xE0 && c <= 0xEF && i + 2 < name.size() && continuation(name[i + 1]) && continuation(name[i + 2])) {
        long code = ((c & 0x0F) << 12) | ((name[i + 1] & 0x3F) << 6) | (name[i + 2] & 0x3F);
        if (code < 0x800) return -1;  // an overlong form is taken byte by byte
        length = 3;
        return code;
    }
    return -1;
}

}  // namespace

std::string NameEncoder::encode(const std::string& name) {
    std::string out;
    char escape[32];
    for (size_t i = 0; i < name.size();) {
        size_t length = 1;
        long code = utf8At(name, i, length);
        if (code < 0) code = static_cast<unsigned char>(name[i]);
        i += length;
        if (code > 255) {
            std::snprintf(escape, sizeof escape, "%%u%04lX", code);
            out += escape;
        } else if (code < 33 || code > 126 || code == '%') {
            std::snprintf(escape, sizeof escape, "%%%02lX", code);
            out += escape;
        } else {
            out += static_cast<char>(code);
        }
    }
    return out;
}
