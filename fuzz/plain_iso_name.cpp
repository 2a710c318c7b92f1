// SPDX-License-Identifier: GPL-2.0-or-later
// Plain ISO 9660 names: any source name maps to an identifier of at most
// 31 characters of A-Z, 0-9, "_" and one dot (and ";1" for a file); its
// readable form ends in no dot.
#include <cstdlib>

#include "FuzzText.h"
#include "PlainIsoName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;  // a file name is shorter
    std::string name = FuzzText::of(data, size);
    for (bool directory : {false, true}) {
        std::string identifier = PlainIsoName::of(name, directory);
        std::string readable = PlainIsoName::readable(identifier);
        if (readable.size() > 31 || identifier.size() > 33) std::abort();
        int dots = 0;
        for (char c : readable) {
            bool allowed = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
            if (!allowed) std::abort();
            dots += c == '.';
        }
        if (dots > 1 || (!readable.empty() && readable.back() == '.')) std::abort();
        PlainIsoName::numberedForm(readable, PlainIsoName::readable(PlainIsoName::of(readable, directory)));
    }
    return 0;
}
