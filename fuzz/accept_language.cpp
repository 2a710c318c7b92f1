// SPDX-License-Identifier: GPL-2.0-or-later
// Accept-Language: the words of a header value, each line one word.
#include <cstdlib>

#include "FuzzText.h"
#include "web/pages/AcceptLanguage.h"

// Adds every line to one AcceptLanguage and aborts unless the entry count stays within kMaxEntries
// and the qualities lie between 0 and 100 and never rise from one entry to the next. The locale
// calls are made without checking their results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AcceptLanguage languages;
    for (const std::string& word : FuzzText::lines(FuzzText::of(data, size))) languages.add(word);
    if (languages.count() < 0 || languages.count() > AcceptLanguage::kMaxEntries) std::abort();
    for (int i = 0; i < languages.count(); ++i) {
        int quality = languages.entry(i).quality;
        if (quality < 0 || quality > 100) std::abort();
        if (i > 0 && quality > languages.entry(i - 1).quality) std::abort();
        languages.locale(i);
    }
    languages.locales();
    return 0;
}
