// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "core/Exception.h"
#include "protocol/DummyText.h"
#include "protocol/NameCheck.h"
#include "protocol/NameEncoder.h"

TEST(CommandNames, HintNamesAreEncoded) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.txt", "plain.txt"},
        {"a b%c", "a%20b%25c"},
        {"tab\there", "tab%09here"},
        {"caf\xC3\xA9", "caf%E9"},  // UTF-8 decoded first
        {"\xE2\x82\xAC", "%u20AC"},
        {"latin\xE9", "latin%E9"},  // a lone Latin-1 byte
        {"~!", "~!"},
        {std::string("\x7F", 1), "%7F"},
    };
    for (const auto& c : cases) EXPECT_EQ(NameEncoder::encode(c.first), c.second) << c.first;
}

TEST(CommandNames, ParentComponentsAreRefused) {
    for (const char* bad : {"..", "../x", "a/..", "a/../b", "/..", "a//../b"}) {
        EXPECT_TRUE(NameCheck::hasParentComponent(bad)) << bad;
        try {
            NameCheck::check(bad);
            ADD_FAILURE() << bad;
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            EXPECT_STREQ(e->message(), "file name contains /../");
        }
    }
    for (const char* good : {"a", "a/b", "...", "a..b", "..a/b", "", "/a/b/"}) {
        EXPECT_FALSE(NameCheck::hasParentComponent(good)) << good;
        NameCheck::check(good);
    }
}

TEST(CommandNames, DummyTextHasThePlaceholderShape) {
    EXPECT_EQ(DummyText::make(4096, "disc 1"), "///... 4096 disc%201 *");
}
