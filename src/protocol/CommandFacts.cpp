// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/CommandFacts.h"

#include <strings.h>

#include "core/Exception.h"

// Holds the line against one row's constant facts: word match, argument count, announced data size
// and secret position. None of it changes the row.
bool CommandFacts::is(const std::string& word) const {
    return ::strcasecmp(word.c_str(), word_) == 0;
}

void CommandFacts::checkCount(const CommandWords& words) const {
    // An empty line has count 0 and so -1 arguments, below even a least of 0.
    int arguments = words.count() - 1;
    if (arguments < least_ || arguments > most_) throw new Exception("%s", countRefusal(words.command()).c_str());
}

std::string CommandFacts::countRefusal(const std::string& sentWord) const {
    std::string text = refusal_;
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, sentWord);
    return text;
}

long long CommandFacts::announcedBytes(const CommandWords& words) const {
    long long size = 0;
    if (sizeWord_ > 0 && words.integer(sizeWord_, size) && size > 0) return size;
    return 0;
}

int CommandFacts::firstSecretWord() const {
    // Lowest bit first: bits 2 and 3 set give 2.
    for (int word = 1; word <= kAnyArguments; ++word)
        if ((secretWords_ & (1u << word)) != 0) return word;
    return 0;
}
