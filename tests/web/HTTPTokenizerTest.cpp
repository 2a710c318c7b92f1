// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "TextSource.h"
#include "web/http/HTTPTokenizer.h"

namespace {

// The tokens of text, a word as its text, a line end as "\n", the end as "$".
std::vector<std::string> tokens(const std::string& text) {
    TextSource source(text);
    HTTPTokenizer tokenizer(source);
    std::vector<std::string> out;
    for (;;) {
        int kind = tokenizer.nextToken();
        if (kind == HTTPTokenizer::END) {
            out.push_back("$");
            return out;
        }
        out.push_back(kind == HTTPTokenizer::EOL ? "\n" : tokenizer.token());
    }
}

using Tokens = std::vector<std::string>;

}  // namespace

TEST(HTTPTokenizer, SplitsWordsLineEndsAndSeparators) {
    struct Case {
        std::string input;
        Tokens expected;
    } cases[] = {
        {"GET /x HTTP/1.0\r\n", {"GET", "/x", "HTTP/1.0", "\n", "$"}},
        {"a\nb\n", {"a", "\n", "b", "\n", "$"}},
        {"a\r\n\r\n", {"a", "\n", "\n", "$"}},
        // a lone CR ends the line and leaves the next byte
        {"a\rb\r", {"a", "\n", "b", "\n", "$"}},
        {"\t a \x01\x1f b ", {"a", "b", "$"}},
        {"Host:example:8080,x\n", {"Host", ":", "example", ":", "8080", ",", "x", "\n", "$"}},
        {"a,,b ", {"a", ",", ",", "b", "$"}},
        {"caf\xc3\xa9 \xe4 ", {"caf\xc3\xa9", "\xe4", "$"}},
        // the input ends inside a word: the word is dropped
        {"GET /x", {"GET", "$"}},
        {"", {"$"}},
        // a NUL ends the input
        {std::string("ab c\0d e", 8), {"ab", "$"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.input), c.expected) << c.input;
}

TEST(HTTPTokenizer, SplitsLongRunsIntoWordsOf1024) {
    std::string run(1024 + 6, 'x');
    EXPECT_EQ(tokens(run + " "), (Tokens{std::string(1024, 'x'), "xxxxxx", "$"}));
    EXPECT_EQ(tokens(std::string(1024, 'y')), (Tokens{std::string(1024, 'y'), "$"}));
}

TEST(HTTPTokenizer, TakesNothingPastTheLineEnd) {
    TextSource source("a\r\nB");
    HTTPTokenizer tokenizer(source);
    EXPECT_EQ(tokenizer.nextToken(), HTTPTokenizer::WORD);
    EXPECT_EQ(tokenizer.nextToken(), HTTPTokenizer::EOL);
    EXPECT_EQ(source.rest(), "B");
    TextSource lone("a\rB");
    HTTPTokenizer second(lone);
    second.nextToken();
    EXPECT_EQ(second.nextToken(), HTTPTokenizer::EOL);
    EXPECT_EQ(lone.rest(), "B");
}
