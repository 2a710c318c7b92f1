// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration form post's body: every field becomes lines of text
// of bytes below 128, with LF as the only line end.
#include <cstdlib>

#include "FuzzText.h"
#include "web/http/FormBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (unsigned char c : FormBody::decode(FuzzText::of(data, size)))
        if (c >= 128 || c == '\r') std::abort();
    return 0;
}
