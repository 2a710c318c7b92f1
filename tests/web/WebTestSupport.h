// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <sys/stat.h>
#include <utime.h>

#include "config/Config.h"
#include "config/ConfigTestSupport.h"
#include "web/pages/AcceptLanguage.h"
#include "web/http/RouteTable.h"
#include "web/pages/PagePipeline.h"
#include "web/status/Status.h"

namespace webtest {

// A configuration in a temporary root with a web directory "http", and
// the status of the pages over it.
class WebRoot {
public:
    WebRoot() {
        root.dir.mkdir("http");
        root.env.set("HTTPDIR", httpDir());
        config = root.make();
        status = std::make_unique<Status>(*config);
    }
    std::string httpDir() const { return root.dir / "http"; }
    void write(const std::string& name, const std::string& text) const { root.dir.write("http/" + name, text); }
    void setTime(const std::string& name, time_t when) const {
        struct utimbuf times = {when, when};
        ::utime((httpDir() + "/" + name).c_str(), &times);
    }
    void setItem(const char* name, const char* value) {
        config->setConfiguredValue(config->findItem(name), value);
        config->activateAll();
        config->resetEditorValuesAndNotes();
    }
    // The page uri built for a request with these languages and host, filled
    // as the route table's file row for uri gives it.
    std::string page(const std::string& uri, const std::string& languages = "", const std::string& host = "",
                     const std::string& refusal = "") {
        AcceptLanguage accept;
        std::string word;
        for (char c : languages + " ") {
            if (c != ' ' && c != ',') {
                word += c;
            } else if (!word.empty()) {
                accept.add(word);
                word.clear();
            }
        }
        PagePipeline::Request r;
        r.uri = uri;
        r.path = httpDir() + uri;
        r.root = r.httpDir = httpDir();
        r.host = host;
        r.client = "127.0.0.1";
        const RouteTable::Route& route = RouteTable::forFile(uri);
        r.content = route.content;
        r.helpPage = route.helpPage;
        r.refusal = refusal;
        return PagePipeline(*config, *status, accept).build(r);
    }

    // Members are destroyed in reverse order, so status goes before config, and config before the
    // root.
    configtest::ConfigRoot root;
    std::unique_ptr<Config> config;
    std::unique_ptr<Status> status;
};

}  // namespace webtest
