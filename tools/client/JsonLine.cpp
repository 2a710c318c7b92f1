// SPDX-License-Identifier: GPL-2.0-or-later
#include "JsonLine.h"

#include <cstdio>

// Builds a JSON object as text: the add() overloads format their value and go through raw(), which
// joins the members with commas in the order of the calls.
std::string JsonLine::quoted(const std::string& text) {
    std::string out = "\"";
    // unsigned matters: as a signed char, UTF-8 bytes from 0x80 up would be negative and be
    // escaped as control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

JsonLine& JsonLine::raw(const std::string& name, const std::string& value) {
    // Names are not compared, so adding one twice writes it twice.
    if (!members_.empty()) members_ += ",";
    members_ += quoted(name) + ":" + value;
    return *this;
}

JsonLine& JsonLine::add(const std::string& name, const std::string& value) {
    return raw(name, quoted(value));
}

JsonLine& JsonLine::add(const std::string& name, long long value) {
    return raw(name, std::to_string(value));
}

JsonLine& JsonLine::add(const std::string& name, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return raw(name, text);
}

JsonLine& JsonLine::add(const std::string& name, bool value) {
    return raw(name, value ? "true" : "false");
}

void JsonLine::print() const {
    std::printf("%s\n", text().c_str());
    // Lets a program reading a pipe see each event at once.
    std::fflush(stdout);
}
