/*
 * Checks how a command line gets from the stream into its fixed buffer: cut at the first line end,
 * tested for control characters, and cleared of what an earlier line left there.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "ProtocolTestSupport.h"
#include "net/InputStream.h"
#include "protocol/CommandInput.h"

TEST(CommandInput, CutsAtTheFirstLineEndOrNul) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"noop\r", "noop"}, {"a\rb\nc", "a"}, {"plain", "plain"}, {"\n", ""}, {"x\ny\r", "x"},
    };
    for (const Case& c : cases) {
        char line[CommandInput::kBufferSize] = {};
        std::strcpy(line, c.text);
        CommandInput::cut(line);
        EXPECT_STREQ(line, c.expected) << c.text;
    }
}

TEST(CommandInput, ControlCharactersButNotHighBytes) {
    EXPECT_TRUE(CommandInput::hasControlCharacters("a\tb"));
    EXPECT_TRUE(CommandInput::hasControlCharacters("\x1b[0m"));
    EXPECT_TRUE(CommandInput::hasControlCharacters("\x7f\x01"));
    // Where char is signed these bytes are negative, so a plain comparison with the blank would
    // take them for control characters.
    EXPECT_FALSE(CommandInput::hasControlCharacters("M\xE4rz \xff\x80"));
    EXPECT_FALSE(CommandInput::hasControlCharacters("put file name with blanks"));
}

TEST(CommandInput, ReadLineLeavesNothingOfTheLineBefore) {
    protocoltest::Connection connection;
    connection.send("login user secretpassword\nquit\n" + std::string(1100, 'q') + "\n");
    connection.closeClient();
    InputStream in(connection.server);
    char buffer[CommandInput::kBufferSize];
    ASSERT_TRUE(CommandInput::readLine(in, buffer));
    ASSERT_TRUE(CommandInput::readLine(in, buffer));
    EXPECT_STREQ(buffer, "quit");
    // The line before was longer and held a password, so everything behind "quit" has to be zero,
    // not just the first byte.
    for (size_t i = 4; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '\0') << i;
    ASSERT_TRUE(CommandInput::readLine(in, buffer));
    // Of the 1,100 characters 1,023 fit beside the NUL; the other 77 come as a line of their own.
    EXPECT_EQ(std::strlen(buffer), 1023u);
    ASSERT_TRUE(CommandInput::readLine(in, buffer));
    EXPECT_EQ(std::string(buffer), std::string(77, 'q'));
    EXPECT_FALSE(CommandInput::readLine(in, buffer));
    ::close(connection.server);
}
