// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "ConfigManPage.h"
#include "config/Config.h"
#include "config/ConfigItem.h"

namespace {

// A meaning for every item of the table.
std::map<std::string, std::string> allMeanings(const Config& config) {
    // Built from the table itself, so it agrees with it at first. The tests then remove or add one
    // entry to cause a difference.
    std::map<std::string, std::string> meanings;
    for (int i = 0; i < config.itemCount(); ++i) meanings[config.item(i).name().str()] = "what it does";
    return meanings;
}

// Returns the message of the refusal, or an empty string if the page was made. An exception of
// another type passes through and fails the test.
std::string failure(const Config& config, const std::map<std::string, std::string>& meanings) {
    try {
        ConfigManPage::render(config, meanings, "head\n@ITEMS@\ntail\n");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// The page lists every item with its type and default, and refuses to be
// made when the table and the meanings differ either way.
TEST(ConfigManPage, ListsEveryItemAndCannotDrift) {
    Config config;
    auto meanings = allMeanings(config);
    std::string page = ConfigManPage::render(config, meanings, "head\n@ITEMS@\ntail\n");
    // The template's text around the @ITEMS@ line must survive at both ends, here and in the last
    // check.
    EXPECT_EQ(page.rfind("head\n", 0), 0u);
    // Also checks that the meaning stands on the line right behind its item.
    EXPECT_NE(page.find(".BR portNo \" Integer, 1 to 65535, default: 12411\"\nwhat it does\n"), std::string::npos) << page;
    EXPECT_NE(page.find(".BR logLevel \" Integer, 1 to 9, default: 1\""), std::string::npos) << page;
    EXPECT_NE(page.find(".BR simulation \" Boolean, default: off\""), std::string::npos);
    // The hyphen in the name is escaped while the plus signs stay, so names go through escape() as
    // well.
    EXPECT_NE(page.find(".BR dvd+rw\\-formatPath \" String"), std::string::npos);
    EXPECT_EQ(page.substr(page.size() - 5), "tail\n");

    // Each direction works on its own copy, so the message names exactly one item.
    auto missing = meanings;
    missing.erase("portNo");
    EXPECT_EQ(failure(config, missing), "configuration items and meanings differ: portNo (no meaning)");
    auto extra = meanings;
    extra["noSuchSetting"] = "gone";
    EXPECT_EQ(failure(config, extra), "configuration items and meanings differ: noSuchSetting (no such item)");
}

TEST(ConfigManPage, MeaningsAndEscapes) {
    // Comment lines and empty lines are skipped, and a tab separates the name from its meaning.
    auto meanings = ConfigManPage::parseMeanings("# comment\n\nportNo\tthe port\nlogDir\tlogs\n");
    EXPECT_EQ(meanings.size(), 2u);
    EXPECT_EQ(meanings["portNo"], "the port");
    // Without a tab there is no telling where the name ends, so the line is refused. The next
    // check refuses a name that is given twice.
    EXPECT_THROW(ConfigManPage::parseMeanings("portNo the port\n"), std::runtime_error);
    EXPECT_THROW(ConfigManPage::parseMeanings("a\tx\na\ty\n"), std::runtime_error);
    // A dot or an apostrophe at the start of a line would be read by roff as a request, so \& goes
    // in front. A hyphen becomes \- and a backslash \e.
    EXPECT_EQ(ConfigManPage::escape(".start -q a\\b"), "\\&.start \\-q a\\eb");
    EXPECT_EQ(ConfigManPage::escape("'quote"), "\\&'quote");
}
