// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstring>
#include <gtest/gtest.h>

#include "ProtocolTestSupport.h"
#include "net/InputStream.h"
#include "protocol/CommandInput.h"
#include "protocol/HttpRequestLine.h"

// Exercises the path of one command line from a connection: reading it, cutting it at its end and
// telling an HTTP request line from a command. readLine fills a buffer of kBufferSize bytes and
// returns LINE, TOO_LONG or END, and cut then ends the text in place at its first CR, LF or NUL.
// The connection tests send all their bytes and close the client before reading, so that one
// thread is enough and the stream reaches an end instead of waiting.
TEST(CommandInput, CutsAtTheFirstLineEndOrNul) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"noop\r", "noop"}, {"a\rb\nc", "a"}, {"plain", "plain"}, {"\n", ""}, {"x\ny\r", "x"},
    };
    for (const Case& c : cases) {
        // cut changes the text in place, so each literal is copied to a writable buffer. strcpy
        // checks no length; the cases must stay shorter than kBufferSize.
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
    // Bytes from 0x80 up are negative where char is signed, and a plain comparison with the blank
    // would take them for control characters.
    EXPECT_FALSE(CommandInput::hasControlCharacters("M\xE4rz \xff\x80"));
    EXPECT_FALSE(CommandInput::hasControlCharacters("put file name with blanks"));
}

TEST(CommandInput, ReadLineLeavesNothingOfTheLineBefore) {
    protocoltest::Connection connection;
    // The long line comes before the short one, so that anything left of it would stand behind
    // "quit". The last line has no LF and is ended by the close alone.
    connection.send("login user secretpassword\nquit\n" + std::string(1100, 'q') + "\nlast");
    connection.closeClient();
    InputStream in(connection.server);
    char buffer[CommandInput::kBufferSize];
    ASSERT_EQ(CommandInput::readLine(in, buffer), CommandInput::Read::LINE);
    ASSERT_EQ(CommandInput::readLine(in, buffer), CommandInput::Read::LINE);
    EXPECT_STREQ(buffer, "quit");
    // EXPECT_STREQ stops at the first NUL; this loop looks at the bytes behind it, where the
    // password would still be.
    for (size_t i = 4; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '\0') << i;
    ASSERT_EQ(CommandInput::readLine(in, buffer), CommandInput::Read::TOO_LONG);
    ASSERT_EQ(CommandInput::readLine(in, buffer), CommandInput::Read::LINE);
    EXPECT_STREQ(buffer, "last");
    EXPECT_EQ(CommandInput::readLine(in, buffer), CommandInput::Read::END);
    ::close(connection.server);
}

// A line longer than 1,023 bytes before its LF (or CR LF) is read to its
// end as one, and only its first words are kept, each cut to 40 bytes with
// a "~" where it was cut.
TEST(CommandInput, OverLongLinesAreReadWholeAndKeepTheirFirstWords) {
    std::string name = std::string(1100, 'n');
    std::string cut = std::string(40, 'n') + "~";
    // The limit counts the bytes before the line end: 1,023 and a CR LF fit, but 1,023, a CR and
    // one more x make 1,025 before the LF and do not. At most six words are kept, so "putFile x 5
    // 6 7 8 9 10" loses its 9 and 10.
    struct Case {
        std::string line;
        CommandInput::Read read;
        std::string kept;
    } cases[] = {
        {std::string(1023, 'x') + "\n", CommandInput::Read::LINE, std::string(1023, 'x')},
        {std::string(1023, 'x') + "\r\n", CommandInput::Read::LINE, std::string(1023, 'x')},
        {std::string(1024, 'x') + "\n", CommandInput::Read::TOO_LONG, std::string(40, 'x') + "~"},
        {std::string(1023, 'x') + "\rx\n", CommandInput::Read::TOO_LONG, std::string(40, 'x') + "~"},
        {"putFile " + name + " 24 644 0\n", CommandInput::Read::TOO_LONG, "putFile " + cut + " 24 644 0"},
        {"putTrack wav" + std::string(1100, ' ') + "77\n", CommandInput::Read::TOO_LONG, "putTrack wav 77"},
        {"putFile x" + std::string(1020, ' ') + " 5 6 7 8 9 10\n", CommandInput::Read::TOO_LONG, "putFile x 5 6 7 8"},
        {"mkdir " + std::string(1017, 'd') + " 755 0\n", CommandInput::Read::TOO_LONG, "mkdir " + std::string(40, 'd') + "~ 755 0"},
        {"noop " + name + "\rputFile a 5 6 7\n", CommandInput::Read::TOO_LONG, "noop " + cut},
    };
    for (const Case& c : cases) {
        protocoltest::Connection connection;
        // The second line shows that an over-long line is consumed up to its LF and not beyond.
        connection.send(c.line + "next\n");
        connection.closeClient();
        InputStream in(connection.server);
        char buffer[CommandInput::kBufferSize];
        EXPECT_EQ(CommandInput::readLine(in, buffer), c.read) << c.line.substr(0, 30);
        CommandInput::cut(buffer);
        EXPECT_EQ(std::string(buffer), c.kept) << c.line.substr(0, 30);
        EXPECT_EQ(CommandInput::readLine(in, buffer), CommandInput::Read::LINE);
        EXPECT_STREQ(buffer, "next") << c.line.substr(0, 30);
        ::close(connection.server);
    }
}

// A browser greeted as a command client sends its request line first; that
// line, and no command of the protocol, is taken for one.
TEST(CommandInput, ABrowsersRequestLineIsToldFromCommands) {
    for (const char* line : {"POST /config/server.html HTTP/1.1", "GET / HTTP/1.0", "get /status.html HTTP/1.1",
                             "HEAD /x?a=b HTTP/2.0", "OPTIONS * HTTP/1.1"})
        EXPECT_TRUE(HttpRequestLine::looksLike(line)) << line;
    // Near misses: an unknown or longer method word, an empty target, a version without its minor
    // digit or in lower case, and anything behind the version, even a CR. The method itself may be
    // in lower case, as "get" above.
    for (const char* line : {"", "GET", "GET /", "GET  HTTP/1.1", "GET / HTTP/1.1 x", "GET / HTTP/1", "GET / http/1.1",
                             "putFile a HTTP/1.1", "KVXP / HTTP/1.0", "login alice secret", "password=secret",
                             "Host: burner", "GETTER / HTTP/1.1", "GET / HTTP/1.1\r"})
        EXPECT_FALSE(HttpRequestLine::looksLike(line)) << line;
}
