// SPDX-License-Identifier: GPL-2.0-or-later
// The HTTP tokenizer: every token to the end of the input, none longer
// than a word may be.
#include <cstdlib>

#include "FuzzText.h"
#include "web/http/HTTPTokenizer.h"
#include "web/TextSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TextSource source(FuzzText::of(data, size));
    HTTPTokenizer tokens(source);
    size_t count = 0;
    while (tokens.nextToken() != HTTPTokenizer::END) {
        if (tokens.token().size() > HTTPTokenizer::kMaxWord) std::abort();
        if (++count > size + 1) std::abort();  // every token takes at least one byte
    }
    return 0;
}
