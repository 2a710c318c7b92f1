// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "core/Exception.h"
#include "protocol/ArgumentDecoder.h"
#include "protocol/CommandWords.h"

namespace {

// Checks how a command line is split into words and how its arguments are decoded, which depends
// on the protocol level: the cases use backslash escapes at levels 2 and 3 and percent escapes at
// 4 and 5. Each DecodeCase holds one word, its level and UTF-8 setting, and the text expected.
struct DecodeCase {
    const char* word;
    int level;
    bool utf8;
    std::string expected;
};

}  // namespace

TEST(CommandWords, ArgumentsDecodeByProtocolLevel) {
    // An escape that gives no usable character becomes one underscore, and decoding goes on behind
    // what was consumed: "%zz" loses "%z" and keeps the last z.
    const DecodeCase cases[] = {
        {"a%20b", 4, false, "a b"},
        {"a%20b", 3, false, "a%20b"},
        {"a\\_b", 3, false, "a b"},
        {"a\\_b", 4, false, "a\\_b"},
        {"a\\\\b\\x", 2, false, "a\\bx"},
        {"ab\\", 3, false, "ab"},  // a trailing backslash ends the argument
        {"%41%u0042", 5, false, "AB"},
        {"%00x", 4, false, "_x"},      // code 0
        {"%zz", 4, false, "_z"},       // "%" and one character consumed
        {"%u00zz", 4, false, "_0zz"},  // "%", "u" and the first digit consumed
        {"%", 4, false, "_"},
        {"%E9", 4, false, "\xE9"},            // Latin-1 byte without UTF-8 support
        {"%E9", 4, true, "\xC3\xA9"},         // two UTF-8 bytes with it
        {"%u20AC", 4, true, "\xE2\x82\xAC"},  // three UTF-8 bytes
        {"%u20AC", 4, false, "_"},            // above 255 without UTF-8
        {"%u00E9", 4, false, "\xE9"},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(ArgumentDecoder::decode(c.word, c.level, c.utf8), c.expected) << c.word << " level " << c.level;
}

TEST(CommandWords, SplitsIntoAtMostSixWordsAndKeepsTheCommandWord) {
    // The line has eight words; y and z are dropped. Word 0 is the command, so 5 is the last index
    // and 6 yields an empty string.
    CommandWords words("  putFile   a%20b  3 644  0 x y z", 4, false);
    EXPECT_EQ(words.count(), 6);
    EXPECT_EQ(words.command(), "putFile");
    // Splitting comes before decoding, so the blank from "%20" does not divide the word.
    EXPECT_EQ(words.word(1), "a b");
    EXPECT_EQ(words.word(5), "x");
    EXPECT_EQ(words.word(6), "");
    EXPECT_TRUE(words.is("PUTFILE"));

    CommandWords percentWord("%41 b", 4, false);
    EXPECT_EQ(percentWord.command(), "%41");  // the command word is not decoded
    EXPECT_EQ(CommandWords("", 4, false).count(), 0);
    EXPECT_EQ(CommandWords("   ", 4, false).count(), 0);
}

TEST(CommandWords, NumbersAreWholeWords) {
    CommandWords words("x 12 -3 1x 0755 ", 0, false);
    long long value = 0;
    EXPECT_TRUE(words.integer(1, value));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(words.integer(2, value));
    EXPECT_EQ(value, -3);
    EXPECT_FALSE(words.integer(3, value));
    EXPECT_TRUE(words.octal(4, value));
    EXPECT_EQ(value, 0755);
    // The trailing blank starts no word: the last one is 4, and a missing word is no number.
    EXPECT_FALSE(words.integer(5, value));
    EXPECT_FALSE(words.octal(0, value));
}
