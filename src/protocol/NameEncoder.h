// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// How names travel back to the client in HINT lines and the 710 MD5 lines:
// characters outside 33 to 126 and "%" become "%XX" (upper-case hex), codes
// above 255 "%uXXXX"; two- and three-byte UTF-8 sequences are decoded to
// their code first. The result never holds a blank or a control character.
class NameEncoder {
public:
    static std::string encode(const std::string& name);
};
