// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "core/Exception.h"
#include "protocol/DummyText.h"
#include "protocol/NameCheck.h"
#include "protocol/NameEncoder.h"
#include "support/ThrownMessage.h"

// Checks the encoding of names, the refusal of file names and link targets, and the text of a
// placeholder. A refusal is thrown as a pointer to an Exception, which the catcher has to own.
// Link targets may lead up with "..", which a file name may not.
TEST(CommandNames, HintNamesAreEncoded) {
    // Codes up to 255 become "%" and two hex digits, higher ones "%u" and four: the bytes E2 82 AC
    // are the one character 20AC.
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
    // Only a component of exactly two dots counts, wherever it stands; "...", "a..b" and "..a" are
    // ordinary names.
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
        // No expectation is needed: a refusal would throw, and an exception that leaves the test
        // fails it.
        NameCheck::check(good);
    }
}

// A client's link target is stored as it is, absolute or leading up, as
// nothing of the server follows it; only its length and bytes are checked.
TEST(CommandNames, LinkTargetsAreCheckedForLengthAndControlCharacters) {
    // The limit is inclusive: kMaxLinkTarget bytes pass and one more is refused.
    const std::pair<std::string, std::string> cases[] = {
        {"a.txt", "<no exception>"},
        {"/etc/passwd", "<no exception>"},
        {"../../x y", "<no exception>"},
        {std::string(NameCheck::kMaxLinkTarget, 'x'), "<no exception>"},
        {"", "empty link target"},
        {std::string(NameCheck::kMaxLinkTarget + 1, 'x'), "link target too long"},
        {"a\nb", "link target contains a control character"},
        {"a\x1b[2J", "link target contains a control character"},
        {"a\x7f", "link target contains a control character"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thrownMessage([&] { NameCheck::checkLinkTarget(c.first); }), c.second) << c.first;
}

TEST(CommandNames, DummyTextHasThePlaceholderShape) {
    EXPECT_EQ(DummyText::make(4096, "disc 1"), "///... 4096 disc%201 *");
}
