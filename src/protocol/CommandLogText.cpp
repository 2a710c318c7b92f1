// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/CommandLogText.h"

#include "core/LogText.h"
#include "protocol/CommandWords.h"

CommandLogText::CommandLogText(const CommandWords& words) {
    if (words.is("login")) {
        level_ = 2;
        text_ = words.command() + " " + LogText::printable(words.word(1)) + " xxxx";
    } else if (words.is("changePassword")) {
        level_ = 2;
        text_ = words.command() + " xxxx";
    } else if (words.is("setAcceptKey") || words.is("setAcceptKey2") || words.is("setWriteProtection")) {
        text_ = "command: <" + words.command() + " xxxx>";
    } else {
        bool bulk = words.is("putFile") || words.is("putFileContinue") || words.is("putFileEnd") ||
                    words.is("putFileStart") || words.is("putLink") || words.is("mkdir");
        level_ = bulk ? 4 : 3;
        text_ = "command: <" + words.line() + ">";
    }
}
