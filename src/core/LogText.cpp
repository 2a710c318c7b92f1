// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/LogText.h"

// Masks control characters and blanks one byte at a time, keeping the length. Comparing as
// unsigned char spares bytes from 128 up, which are negative where char is signed.
bool LogText::isControl(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
}

std::string LogText::printable(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (isControl(c)) c = '_';
    return result;
}

std::string LogText::word(const std::string& text) {
    std::string result = printable(text);
    for (char& c : result)
        if (c == ' ') c = '_';
    return result;
}
