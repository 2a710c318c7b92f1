// SPDX-License-Identifier: GPL-2.0-or-later
// The site a post's Origin or Referer names, and the Host it is compared
// with: the input is split at its first newline into the named URL and the
// Host value.
#include <cstdlib>

#include "FuzzText.h"
#include "web/http/RequestOrigin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = FuzzText::of(data, size);
    size_t newline = text.find('\n');
    std::string url = text.substr(0, newline);
    std::string host = newline == std::string::npos ? "" : text.substr(newline + 1);
    for (bool tls : {false, true}) {
        std::string site = RequestOrigin::siteOf(url);
        size_t colon = site.rfind(':');
        if (!site.empty() && (colon == std::string::npos || colon + 1 == site.size())) std::abort();
        bool passes = RequestOrigin::fromThisSite(url, "", host, tls);
        // a page that names a site passes only with the same site as Host
        if (!url.empty() && passes && (site.empty() || site != RequestOrigin::hostSite(host, tls))) std::abort();
        if (!url.empty() && RequestOrigin::fromThisSite(url, "", "", tls)) std::abort();
    }
    return 0;
}
