// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "TextSource.h"
#include "web/pages/AcceptLanguage.h"
#include "web/http/HTTPRequest.h"

namespace {

// "locale quality" for every entry, in order.
std::vector<std::string> entries(const AcceptLanguage& languages) {
    std::vector<std::string> out;
    for (int i = 0; i < languages.count(); ++i)
        out.push_back(languages.locale(i) + " " + std::to_string(languages.entry(i).quality));
    return out;
}

// Feeds the tokens to one empty list in the order given and returns what the list then holds. A
// token that is refused leaves no entry, so the result can be shorter than the input.
std::vector<std::string> added(std::initializer_list<const char*> tokens) {
    AcceptLanguage languages;
    for (const char* t : tokens) languages.add(t);
    return entries(languages);
}

using List = std::vector<std::string>;

}  // namespace

TEST(AcceptLanguage, TheHeaderIsOrderedByQuality) {
    TextSource source("GET / HTTP/1.0\r\nAccept-Language: de-de, en;q=0.5, fr;q=0.8\r\n\r\n");
    HTTPRequest request(source);
    EXPECT_EQ(entries(request.acceptLanguage()), (List{"de_DE 100", "fr 80", "en 50"}));
    // The code is four characters without the underscore, so it is read with an explicit length. A
    // language without a country is padded with two blanks, as the "fr  " below shows.
    const AcceptLanguage::Entry& first = request.acceptLanguage().entry(0);
    EXPECT_EQ(std::string(first.code, 4), "deDE");
    EXPECT_EQ(std::string(request.acceptLanguage().entry(1).code, 4), "fr  ");
}

TEST(AcceptLanguage, TokensAndTheirEntries) {
    // An empty expected list means that the token is refused. The quality is kept in percent:
    // "q=0.75" gives 75, "q=0.05" gives 5 and a missing "q" gives 100, while a quality of 0 still
    // keeps its entry.
    struct Case {
        const char* token;
        List expected;
    } cases[] = {
        {"de", {"de 100"}},
        {"DE", {"de 100"}},
        {"en_us", {"en_US 100"}},
        {"pt-BR;q=0.75", {"pt_BR 75"}},
        {"en;q=1", {"en 100"}},
        {"en;q=0.7", {"en 70"}},
        {"en;q=0.05", {"en 5"}},
        {"en;q=0.0", {"en 0"}},
        {"en;q=0", {"en 0"}},
        {"en-u", {"en 100"}},
        {"d", {}},
        {"*", {}},
        {"1x", {}},
        {"q=0.5", {}},
        {"de-1x", {}},
        {"de-a", {"de 100"}},
    };
    for (const Case& c : cases) EXPECT_EQ(added({c.token}), c.expected) << c.token;
}

TEST(AcceptLanguage, EqualQualitiesKeepTheirOrderAndTheListHoldsTwenty) {
    EXPECT_EQ(added({"fr;q=0.5", "de", "it;q=0.5", "en"}), (List{"de 100", "en 100", "fr 50", "it 50"}));
    AcceptLanguage languages;
    // Makes 25 different tokens, "aa" to "ya". Entry 19 is "ta" ('a' + 19 is 't'), so the first
    // twenty stay and the last five are dropped.
    for (int i = 0; i < 25; ++i) languages.add(std::string(1, static_cast<char>('a' + i)) + "a");
    EXPECT_EQ(languages.count(), 20);
    EXPECT_EQ(languages.locale(19), "ta");
}
