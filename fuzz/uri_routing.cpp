// SPDX-License-Identifier: GPL-2.0-or-later
// The checks that route a request: servable URIs, the status page's
// refresh interval, pages, the per-host document directory, and the route
// table for every method word (the input's first line is the method, the
// rest the URI).
#include <cstdlib>

#include "FuzzText.h"
#include "web/http/DocumentRoot.h"
#include "web/http/HTTPServer.h"
#include "web/http/RouteTable.h"

namespace {

void route(const std::string& method, const std::string& uri) {
    for (bool tls : {false, true}) {
        const RouteTable::Route& r = RouteTable::find(method, uri, tls);
        if (&r < RouteTable::begin() || &r >= RouteTable::end()) std::abort();
        if (!r.matches(RouteTable::methodOf(method), uri, tls)) std::abort();
        if (tls && r.plainOnly) std::abort();
    }
    // a URI that may be served always reaches a row of files
    if (HTTPServer::isServableUri(uri) && RouteTable::forFile(uri).handler != &HTTPServer::answerFiles) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = FuzzText::of(data, size);
    if (HTTPServer::isServableUri(text) && text.find("..") != std::string::npos) std::abort();
    HTTPServer::refreshInterval(text);
    HTTPServer::isPage(text);
    std::string host = DocumentRoot::hostDirectoryName(text);
    if (host == "." || host == ".." || host.find('/') != std::string::npos) std::abort();
    size_t line = text.find('\n');
    if (line != std::string::npos) route(text.substr(0, line), text.substr(line + 1));
    for (const char* method : {"GET", "HEAD", "POST", "KVXP", "PUT"}) route(method, text);
    return 0;
}
