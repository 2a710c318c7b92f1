// SPDX-License-Identifier: GPL-2.0-or-later
// The checks that route a request: servable URIs, the status page's
// refresh interval, pages, and the per-host document directory.
#include <cstdlib>

#include "FuzzText.h"
#include "web/http/DocumentRoot.h"
#include "web/http/HTTPServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = FuzzText::of(data, size);
    if (HTTPServer::isServableUri(text) && text.find("..") != std::string::npos) std::abort();
    HTTPServer::refreshInterval(text);
    HTTPServer::isPage(text);
    std::string host = DocumentRoot::hostDirectoryName(text);
    if (host == "." || host == ".." || host.find('/') != std::string::npos) std::abort();
    return 0;
}
