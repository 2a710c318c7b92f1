// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class CommandFacts;
class CommandWords;

// What the log gets of a command line, and at which level, by the line's
// row (CommandFacts). Passwords and keys never reach the log: from the first
// secret word on, the line is shown as " xxxx" (the account commands as
// their words alone, "login alice xxxx"; the others as "command: <" + the
// words + ">"). The upload commands and mkdir, which come by the thousand,
// are logged at level 4, the account commands at level 2, the rest at 3.
class CommandLogText {
public:
    // facts: the line's row, null for an unknown word; firstSecret: the
    // line's first secret word, 0 for none (Server::firstSecretWord).
    CommandLogText(const CommandWords& words, const CommandFacts* facts, int firstSecret);
    int level() const { return level_; }
    const std::string& text() const { return text_; }

    // The line as the log and the records of unknown commands may show it:
    // the whole line when firstSecret is 0, else its words before
    // firstSecret followed by " xxxx".
    static std::string shown(const CommandWords& words, int firstSecret);

private:
    int level_ = 3;
    std::string text_;
};
