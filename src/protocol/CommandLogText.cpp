// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/CommandLogText.h"

#include "core/LogText.h"
#include "protocol/CommandFacts.h"
#include "protocol/CommandWords.h"

// Takes the level and the wrapping from the row's log style and the words from shown, so secrets
// are gone before the text is stored. A null row counts as COMMAND, level 3.
CommandLogText::CommandLogText(const CommandWords& words, const CommandFacts* facts, int firstSecret) {
    CommandFacts::Log style = facts != nullptr ? facts->logStyle() : CommandFacts::Log::COMMAND;
    level_ = style == CommandFacts::Log::ACCOUNT ? 2 : style == CommandFacts::Log::BULK ? 4 : 3;
    std::string line = shown(words, firstSecret);
    text_ = style == CommandFacts::Log::ACCOUNT ? line : "command: <" + line + ">";
}

std::string CommandLogText::shown(const CommandWords& words, int firstSecret) {
    if (firstSecret <= 0) return words.line();
    std::string text = words.command();
    // These words are decoded, unlike the raw line returned above, hence the pass through
    // printable.
    for (int i = 1; i < firstSecret; ++i) text += " " + LogText::printable(words.word(i));
    return text + " xxxx";
}
