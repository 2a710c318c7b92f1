// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// Text from outside (a client's user name, host, project texts, a path it
// sent) made safe for the line-based logs: a control character could end a
// line early and forge the next one, a blank would split one word into two
// in a file that is read back word by word. Every other byte is kept.
class LogText {
public:
    // Bytes below 32 and 127.
    static bool isControl(char c);
    // Every control character replaced by "_".
    static std::string printable(const std::string& text);
    // printable, and every blank replaced by "_" as well.
    static std::string word(const std::string& text);
};
