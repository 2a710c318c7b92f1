// SPDX-License-Identifier: GPL-2.0-or-later
// The content type of a served file: a path, then the MIME table's text
// (split at the first NUL of the input).
#include <cstdlib>

#include "FuzzText.h"
#include "web/http/MimeTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = FuzzText::of(data, size);
    size_t cut = text.find('\0');
    std::string path = text.substr(0, cut);
    std::string table = cut == std::string::npos ? "" : text.substr(cut + 1);
    if (MimeTypes::forPath(path, table).empty()) std::abort();
    MimeTypes::fixedType(path);
    MimeTypes::lookup(table, path);
    return 0;
}
