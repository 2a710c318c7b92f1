// SPDX-License-Identifier: GPL-2.0-or-later
// One command line: cut and checked as the session takes it, split into
// words, every argument decoded at the client's protocol level and read as
// a number, then judged by every row of the command table (word count,
// announced data, log text). The first byte chooses the level and the name
// encoding.
#include <cstring>

#include "FuzzText.h"
#include "core/Exception.h"
#include "engine/commands/CommandTable.h"
#include "protocol/CommandInput.h"
#include "protocol/CommandLogText.h"
#include "protocol/CommandWords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int level = data[0] & 7;
    bool utf8 = (data[0] & 8) != 0;
    char buffer[CommandInput::kBufferSize] = {};
    std::memcpy(buffer, data + 1, std::min(size - 1, sizeof buffer - 1));
    CommandInput::cut(buffer);
    if (CommandInput::hasControlCharacters(buffer)) return 0;
    CommandWords words(buffer, level, utf8);
    long long value;
    for (int i = 0; i < CommandWords::kMaxWords; ++i) {
        words.integer(i, value);
        words.octal(i, value);
    }
    words.is("putFile");
    for (const CommandTable::Row& row : CommandTable::rows()) {
        try {
            row.facts.checkCount(words);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
        }
        row.facts.announcedBytes(words);
        CommandLogText text(words, &row.facts, row.facts.firstSecretWord());
    }
    return 0;
}
