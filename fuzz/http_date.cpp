// SPDX-License-Identifier: GPL-2.0-or-later
// HTTP dates: the words of an If-Modified-Since value as the tokenizer
// gives them, and a parsed date written out and read back.
#include <cstdlib>

#include "FuzzText.h"
#include "web/http/HTTPDate.h"
#include "web/http/HTTPTokenizer.h"
#include "web/TextSource.h"

namespace {

constexpr time_t kYear2100 = 4102444800;

std::vector<std::string> wordsOf(const std::string& text) {
    TextSource source(text);
    HTTPTokenizer tokens(source);
    std::vector<std::string> words;
    while (tokens.nextToken() == HTTPTokenizer::WORD) words.push_back(tokens.token());
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    time_t when = HTTPDate::parse(wordsOf(FuzzText::of(data, size)));
    // The reading counts every fourth year a leap year, which holds up to
    // the end of 2099.
    if (when > 0 && when < kYear2100 && HTTPDate::parse(wordsOf(HTTPDate::format(when))) != when) std::abort();
    return 0;
}
