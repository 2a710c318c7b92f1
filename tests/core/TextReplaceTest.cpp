// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "core/TextReplace.h"

TEST(TextReplace, EveryMarkerLeftToRightAndNoValueSearchedAgain) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* value;
        const char* result;
    } cases[] = {
        {"a @X@ b @X@", "@X@", "1", "a 1 b 1"},
        {"@X@", "@X@", "@X@@X@", "@X@@X@"},  // a value holding the marker stays
        {"aaa", "aa", "b", "ba"},
        {"no marker", "@X@", "1", "no marker"},
        {"text", "", "1", "text"},  // an empty pattern changes nothing
        {"<!-- log -->", "<!-- log -->", "", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        TextReplace::replace(text, c.pattern, c.value);
        EXPECT_EQ(text, c.result) << c.text << " / " << c.pattern;
    }
}
