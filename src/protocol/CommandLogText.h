// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class CommandWords;

// What the log gets of a command line, and at which level. Passwords and
// keys never reach the log: login and changePassword are logged as the
// command word (and the user name) followed by " xxxx"; the key setters as
// the command word and " xxxx". The upload commands and mkdir, which come
// by the thousand, are logged at level 4, the rest at level 3.
class CommandLogText {
public:
    CommandLogText(const CommandWords& words);
    int level() const { return level_; }
    const std::string& text() const { return text_; }

private:
    int level_ = 3;
    std::string text_;
};
