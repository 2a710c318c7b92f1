// SPDX-License-Identifier: GPL-2.0-or-later
// The HTTP request parser over one request held in memory.
#include "FuzzText.h"
#include "core/Exception.h"
#include "web/http/HTTPRequest.h"
#include "web/TextSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TextSource source(FuzzText::of(data, size));
    try {
        HTTPRequest request(source);
        request.isHTTPMethod();
        for (int i = 0; i < request.acceptLanguage().count(); ++i) request.acceptLanguage().locale(i);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
    }
    return 0;
}
