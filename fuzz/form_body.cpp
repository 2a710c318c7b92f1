// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration form post's body: every field becomes lines of text
// of bytes below 128, with LF as the only line end, as lines or as pairs.
#include <cstdlib>

#include "FuzzText.h"
#include "web/http/FormBody.h"

namespace {

void check(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 128 || c == '\r') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string body = FuzzText::of(data, size);
    check(FormBody::decode(body));
    for (const auto& [name, value] : FormBody::fields(body)) {
        check(name);
        check(value);
    }
    return 0;
}
