// SPDX-License-Identifier: GPL-2.0-or-later
// A request read through the head limits, as the server reads one: the
// parser stops at a breach, and what it took stays within the limits.
#include <cstdlib>

#include "FuzzText.h"
#include "core/Exception.h"
#include "web/http/HTTPRequest.h"
#include "web/http/RequestHeadLimits.h"
#include "web/TextSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = FuzzText::of(data, size);
    TextSource source(text);
    RequestHeadLimits limits(source);
    try {
        HTTPRequest request(limits);
        request.isHTTPMethod();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
    }
    size_t taken = text.size() - source.rest().size();
    if (taken > RequestHeadLimits::kMaxHead + 1) std::abort();
    int status = limits.status();
    if (status != 0 && status != 400 && status != 431) std::abort();
    if (limits.breach() == RequestHeadLimits::Breach::RequestLineTooLong &&
        text.find_first_of("\r\n") <= RequestHeadLimits::kMaxLine)
        std::abort();
    return 0;
}
