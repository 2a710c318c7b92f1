// SPDX-License-Identifier: GPL-2.0-or-later
// The filling of a page: the input, cut at its NULs, is the page, its
// German message file, the head part and an error text; the page is built
// by the whole pipeline (markers, include parts, boxes, variables,
// translation) in a web directory of its own, then translated once more
// from the message text alone.
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FuzzText.h"
#include "config/Config.h"
#include "core/Exception.h"
#include "core/UniqueFd.h"
#include "web/pages/AcceptLanguage.h"
#include "web/pages/MessageFile.h"
#include "web/pages/PageBoxes.h"
#include "web/pages/PagePipeline.h"
#include "web/status/Status.h"
#include "web/pages/Translation.h"

namespace {

struct WebDir {
    std::string root;
    Config* config;
    Status* status;
    WebDir() {
        char pattern[] = "/tmp/spindrake-fuzz-pages-XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("HTTPDIR", root.c_str(), 1);
        config = new Config("/nonexistent/config");
        status = new Status(*config);
    }
    void write(const std::string& name, const std::string& text) const {
        UniqueFd fd(::open((root + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (fd.get() >= 0 && ::write(fd.get(), text.data(), text.size()) < 0) std::abort();
    }
};

std::vector<std::string> pieces(const std::string& text, size_t count) {
    std::vector<std::string> result;
    size_t start = 0;
    while (result.size() + 1 < count) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) break;
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    result.push_back(start <= text.size() ? text.substr(start) : "");
    result.resize(count);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const WebDir web;
    std::vector<std::string> parts = pieces(FuzzText::of(data, size), 4);
    web.write("p.html", parts[0]);
    web.write("messages_de", parts[1]);
    web.write("head", parts[2]);
    AcceptLanguage languages;
    languages.add("de");
    PagePipeline::Request request;
    request.uri = "/p.html";
    request.root = request.httpDir = web.root;
    request.path = web.root + request.uri;
    request.host = parts[3].substr(0, 64);
    request.client = "127.0.0.1";
    try {
        PagePipeline(*web.config, *web.status, languages).build(request);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
    }
    PageBoxes::errorBox(100, parts[3], parts[2], true);
    std::string page = parts[0];
    Translation({MessageFile(parts[1])}).translate(page);
    return 0;
}
