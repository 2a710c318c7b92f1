// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/RouteTable.h"

#include <strings.h>

#include "core/TextMatch.h"
#include "web/api/ApiAccess.h"
#include "web/api/ApiSessions.h"

namespace {

using Route = RouteTable::Route;
using Match = RouteTable::Match;
constexpr unsigned kFetch = RouteTable::kFetch;
const PagePipeline::Content kConfigFields = &PagePipeline::configFields;

Route route(unsigned methods, Match match, const char* path, HTTPServer::Handler handler) {
    Route r{};
    r.methods = methods;
    r.match = match;
    r.path = path;
    r.handler = handler;
    return r;
}

Route page(Match match, const char* path) {
    return route(kFetch, match, path, &HTTPServer::answerFiles);
}

Route api(unsigned methods, const char* path, ApiCall call, Match match = Match::EXACT) {
    return route(methods, match, path, &HTTPServer::answerApi).with(&Route::api, call);
}

// In the order of the routing rules: a request is answered by the first
// row that matches it.
const Route kRoutes[] = {
    // the HTTP API
    api(RouteTable::POST, "/api/login", &ApiAccess::login),
    api(kFetch, "/api/login", &ApiAccess::current),
    api(RouteTable::POST, "/api/logout", &ApiAccess::logout),
    api(kFetch, "/api/sessions", &ApiSessions::list),
    api(kFetch, ApiSessions::kSessionUri, &ApiSessions::tree, Match::PREFIX),
    api(RouteTable::POST, "/api/sessions", &ApiSessions::create),
    api(RouteTable::DELETE, ApiSessions::kSessionUri, &ApiSessions::remove, Match::PREFIX),
    api(RouteTable::PUT, ApiSessions::kSessionUri, &ApiSessions::putFile, Match::PREFIX),
    // the client distribution's start pages fall back to the pages that
    // say what is missing (ClientPages), then are served as files
    route(kFetch, Match::EXACT, "/Fennecraft/4netscape.html", &HTTPServer::answerClientPage),
    route(kFetch, Match::SUFFIX, "/4MJR.html", &HTTPServer::answerClientPage),
    route(kFetch, Match::SUFFIX, "/4pluginIE.html", &HTTPServer::answerClientPage),
    route(kFetch, Match::SUFFIX, "/4pluginRSA.html", &HTTPServer::answerClientPage),
    route(kFetch, Match::EXACT, "/status.json", &HTTPServer::answerStatusJson),
    route(kFetch, Match::EXACT, "/metrics", &HTTPServer::answerMetrics),
    page(Match::PREFIX, HTTPServer::kRefreshUri).with(&Route::refresh, true),
    page(Match::EXACT, "/status.html").with(&Route::content, &PagePipeline::statusTables),
    page(Match::EXACT, "/about.html").with(&Route::content, &PagePipeline::aboutPage),
    page(Match::EXACT, "/config.html").with(&Route::content, &PagePipeline::configListing),
    page(Match::PREFIX, "/config/error").with(&Route::content, kConfigFields).with(&Route::helpPage, true),
    page(Match::PREFIX, "/config/").with(&Route::content, kConfigFields),
    page(Match::EXACT, "/index.html").with(&Route::whenMissing, "/status.html"),
    page(Match::PREFIX, "/Fennecraft/doc/").with(&Route::documentationWhenMissing, true),
    // every other file or page below the document root
    page(Match::PREFIX, "/"),
    route(RouteTable::KVXP, Match::ANY, "", &HTTPServer::answerCommandProtocol).with(&Route::plainOnly, true),
    route(RouteTable::KVXPS, Match::ANY, "", &HTTPServer::answerSSLSwitch).with(&Route::plainOnly, true),
    route(RouteTable::POST, Match::PREFIX, "/config/", &HTTPServer::answerConfigPost),
    route(RouteTable::POST, Match::PREFIX, "/cgi-bin/", &HTTPServer::answerCGI),
    // any other method, any other post, and the command protocol inside an
    // encrypted connection
    route(RouteTable::kAnyMethod, Match::ANY, "", &HTTPServer::answerNotImplemented),
};

}  // namespace

bool RouteTable::Route::matches(unsigned method, const std::string& uri, bool tls) const {
    if ((methods & method) == 0 || (plainOnly && tls)) return false;
    switch (match) {
    case Match::EXACT: return uri == path;
    case Match::PREFIX: return TextMatch::beginsWith(uri, path);
    case Match::SUFFIX: return TextMatch::endsWith(uri, path);
    case Match::ANY: return true;
    }
    return false;
}

unsigned RouteTable::methodOf(const std::string& word) {
    static const struct {
        const char* word;
        Method bit;
    } kWords[] = {{"GET", GET}, {"HEAD", HEAD}, {"POST", POST}, {"KVXP", KVXP}, {"KVXPS", KVXPS}, {"PUT", PUT}, {"DELETE", DELETE}};
    for (const auto& w : kWords)
        if (::strcasecmp(word.c_str(), w.word) == 0) return w.bit;
    return OTHER;
}

const Route* RouteTable::begin() {
    return kRoutes;
}

const Route* RouteTable::end() {
    return kRoutes + sizeof kRoutes / sizeof kRoutes[0];
}

const Route& RouteTable::find(const std::string& method, const std::string& uri, bool tls) {
    unsigned bit = methodOf(method);
    for (const Route* r = begin(); r != end(); ++r)
        if (r->matches(bit, uri, tls)) return *r;
    return *(end() - 1);
}

const Route& RouteTable::forFile(const std::string& uri) {
    for (const Route* r = begin(); r != end(); ++r)
        if (r->handler == &HTTPServer::answerFiles && r->matches(GET, uri, false)) return *r;
    // a URI that does not begin with "/" never reaches the files
    return *(end() - 1);
}
