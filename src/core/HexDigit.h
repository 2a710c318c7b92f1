// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The value of one hexadecimal digit. Header-only, as the text helpers the
// programs outside the server use.
class HexDigit {
public:
    // 0 to 15 for "0"-"9", "a"-"f", "A"-"F"; -1 for any other character.
    static int value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
};
