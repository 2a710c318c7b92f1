// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// Turns one argument word of a command line into the text it stands for.
// Clients above protocol level 3 escape characters as "%XX" (two hex
// digits) or "%uXXXX" (four); code 0 and invalid escapes give "_", codes
// from 128 become UTF-8 when the image tool takes UTF-8 names, else the
// byte itself (up to 255) or "_". Clients at level 3 or less use a
// backslash before a character taken literally, and "\_" for a blank.
class ArgumentDecoder {
public:
    static std::string decode(const std::string& word, int protocolLevel, bool utf8);
    static std::string decodePercent(const std::string& word, bool utf8);
    static std::string decodeBackslash(const std::string& word);

private:
    static void appendCode(std::string& out, unsigned code, bool utf8);
};
