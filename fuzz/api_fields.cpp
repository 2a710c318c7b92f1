// SPDX-License-Identifier: GPL-2.0-or-later
// An API request's body as JSON and as a form: never more fields than the
// limit, whatever the bytes.
#include <cstdlib>

#include "FuzzText.h"
#include "web/api/ApiFields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = FuzzText::of(data, size);
    for (const char* type : {"application/json", ""}) {
        ApiFields::Fields fields;
        ApiFields::parse(text, type, fields);
        if (fields.size() > ApiFields::kMaxFields) std::abort();
    }
    return 0;
}
