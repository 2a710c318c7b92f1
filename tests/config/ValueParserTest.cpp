// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "config/ConfigLine.h"
#include "config/ValueParser.h"

using configtest::thrownMessage;

// The text is stripped of blanks and tabs at both ends and compared without regard to case, so
// "\ttrue\t" is true and " OFF" is false.
TEST(ValueParser, BooleanWordsInAnyCaseWithBlanksAround) {
    struct Case {
        const char* text;
        bool value;
    } cases[] = {{" On ", true}, {"on", true},     {"TRUE", true}, {"1", true},    {"\ttrue\t", true},
                 {"off", false}, {"False", false}, {"0", false},   {" OFF", false}};
    for (const Case& c : cases) EXPECT_EQ(ValueParser::parseBoolean(c.text), c.value) << c.text;
}

// Nothing falls back to a default: the empty text is not false, "2" is not true for being nonzero,
// a blank inside a word stays ("o n"), and "onn" fails although it begins with "on". The message
// does not carry the text, so each check prints it.
TEST(ValueParser, OtherBooleanTextIsRefused) {
    for (const char* text : {"yes", "no", "", "o n", "2", "onn"})
        EXPECT_EQ(thrownMessage([&] { ValueParser::parseBoolean(text); }), "invalid boolean") << text;
}

// Without limits both ends of the 32-bit range are accepted. The lowest value is written as
// -2147483647 - 1 because the literal 2147483648 does not fit an int.
TEST(ValueParser, IntegerText) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"-12", -12},         {"12411", 12411},          {"  7", 7}, {"on", 1}, {"off", 0},
                 {"0", 0},             {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}};
    for (const Case& c : cases) EXPECT_EQ(ValueParser::parseInteger(c.text), c.value) << c.text;
}

// Nothing wraps: a number beyond 32 bits or the item's range is refused,
// and so is a text that is no number at all.
TEST(ValueParser, IntegerOutsideItsRangeOrNoNumberIsRefused) {
    // The form is checked before the range: "" is an invalid integer, while "off" first becomes 0
    // and is then outside 1 to 9. 4294967297 is 2^32 + 1 and would be 1 if it wrapped; the
    // 23-digit number does not fit 64 bits either, yet still counts as out of range.
    struct Case {
        const char* text;
        int minimum, maximum;
        const char* message;
    } cases[] = {
        {"4294967297", INT32_MIN, INT32_MAX, "out of range <4294967297> (-2147483648 to 2147483647)"},
        {"2147483648", INT32_MIN, INT32_MAX, "out of range <2147483648> (-2147483648 to 2147483647)"},
        {"-99999999999999999999999", INT32_MIN, INT32_MAX,
         "out of range <-99999999999999999999999> (-2147483648 to 2147483647)"},
        {"70000", 1, 65535, "out of range <70000> (1 to 65535)"},
        {"0", 1, 65535, "out of range <0> (1 to 65535)"},
        {"off", 1, 9, "out of range <off> (1 to 9)"},
        {"", 0, 9, "invalid integer <>"},
        {"  ", 0, 9, "invalid integer <  >"},
        {"-", 0, 9, "invalid integer <->"},
        {"12on", 0, 9, "invalid integer <12on>"},
        {"often", 0, 9, "invalid integer <often>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrownMessage([&] { ValueParser::parseInteger(c.text, c.minimum, c.maximum); }), c.message)
            << c.text;
    // Both limits belong to the range.
    EXPECT_EQ(ValueParser::parseInteger("65535", 1, 65535), 65535);
    EXPECT_EQ(ValueParser::parseInteger("1", 1, 65535), 1);
}

// Leading spaces pass ("  7" above), but a leading tab or a trailing blank does not. The message
// quotes the text unchanged, blanks included.
TEST(ValueParser, IntegerWithForeignCharacterIsRefusedNamingTheWholeText) {
    EXPECT_EQ(thrownMessage([] { ValueParser::parseInteger("12k"); }), "invalid integer <12k>");
    EXPECT_EQ(thrownMessage([] { ValueParser::parseInteger("12 "); }), "invalid integer <12 >");
    EXPECT_EQ(thrownMessage([] { ValueParser::parseInteger("\t5"); }), "invalid integer <\t5>");
    EXPECT_EQ(thrownMessage([] { ValueParser::parseInteger("o"); }), "invalid integer <o>");
}

// Unlike parseInteger this takes neither a leading space nor the word "on", though a sign before
// the digits is allowed. Its message for a malformed text is a fixed one; only the range message
// quotes the text.
TEST(ValueParser, DecimalKeywordValueMustBeDigitsOnly) {
    EXPECT_EQ(ValueParser::parseDecimal("12"), 12);
    EXPECT_EQ(ValueParser::parseDecimal("-3"), -3);
    EXPECT_EQ(ValueParser::parseDecimal("+4"), 4);
    for (const char* text : {"", "-", "12k", "on", " 1"})
        EXPECT_EQ(thrownMessage([&] { ValueParser::parseDecimal(text); }), "invalid integer value") << text;
    EXPECT_EQ(thrownMessage([] { ValueParser::parseDecimal("99999999999"); }),
              "out of range <99999999999> (-2147483648 to 2147483647)");
    EXPECT_EQ(thrownMessage([] { ValueParser::parseDecimal("70001", 0, 65535); }), "out of range <70001> (0 to 65535)");
}

TEST(ConfigLine, SplitsNameAndValue) {
    // The name ends at the first blank or '='; the whole run of blanks and '=' after it is
    // skipped, so "\t=\t=12411" gives 12411. Blanks inside a value stay. Only a '#' in the first
    // column makes a comment: after blanks it is read as a name. A line "= 5" is used, with an
    // empty name.
    struct Case {
        const char* line;
        bool used;
        const char* name;
        const char* value;
    } cases[] = {
        {"portNo 12411\n", true, "portNo", "12411"},
        {"portNo=12411\n", true, "portNo", "12411"},
        {"  portNo = 12411  \n", true, "portNo", "12411"},
        {"\tportNo\t=\t=12411\t\n", true, "portNo", "12411"},
        {"organization Big  Company \n", true, "organization", "Big  Company"},
        {"cdrecordArgs=\n", true, "cdrecordArgs", ""},
        {"portNo=12411\r\n", true, "portNo", "12411"},
        {"portNo=12411", true, "portNo", "12411"},
        {"# portNo=1\n", false, "", ""},
        {"  # portNo=1\n", true, "#", "portNo=1"},
        {"   \n", false, "", ""},
        {"\n", false, "", ""},
        {"= 5\n", true, "", "5"},
    };
    for (const Case& c : cases) {
        // New strings for each case, so that an unused line cannot show the name or value of the
        // case before.
        std::string name, value;
        EXPECT_EQ(ConfigLine::split(c.line, &name, &value), c.used) << c.line;
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}
