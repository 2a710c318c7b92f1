// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "web/api/ApiAccess.h"
#include "web/api/ApiSessions.h"
#include "web/http/RouteTable.h"

namespace {

using Route = RouteTable::Route;
using Match = RouteTable::Match;

// A URI that the row's path matches.
std::string sampleUri(const Route& r) {
    // A prefix path such as /config/ becomes /config/x.html and a suffix path gets /some/dir in
    // front, so the row must match by its kind and not by equality. ANY needs no particular text,
    // hence the empty one.
    switch (r.match) {
    case Match::EXACT: return r.path;
    case Match::PREFIX: return std::string(r.path) + "x.html";
    case Match::SUFFIX: return std::string("/some/dir") + r.path;
    case Match::ANY: return "";
    }
    // Reached only if match holds a value that is none of the cases above; without it the function
    // would run off its end, which is undefined behaviour.
    return "";
}

const char* const kMethodWords[] = {"GET", "HEAD", "POST", "KVXP", "KVXPS", "DELETE"};

// The index comes from subtracting addresses, so r must be a row inside the table and not a copy.
// It tells apart rows with the same path; the third row shows as #2.
std::string where(const Route& r) {
    return std::string(r.path) + " #" + std::to_string(&r - RouteTable::begin());
}

}  // namespace

// Every row is reached by its own methods and path: no row is hidden
// behind an earlier one, and the last row takes whatever no other takes.
TEST(RouteTable, EveryRowsPathReachesItsHandler) {
    // Held as a reference into the table, because its address ends the loop below and is compared
    // with what find returns. Taking end() - 1 needs a table with at least one row.
    const Route& last = *(RouteTable::end() - 1);
    for (const Route* r = RouteTable::begin(); r != &last; ++r) {
        for (const char* word : kMethodWords) {
            // methods is a set of bits, so a row for several methods is tried once with each
            // listed word it accepts. The inner parentheses matter: == binds tighter than &.
            if ((r->methods & RouteTable::methodOf(word)) == 0) continue;
            SCOPED_TRACE(std::string(word) + " " + where(*r));
            // Rows are compared by address, not by handler. Several rows share answerFiles, and a
            // row hidden behind another with the same handler would otherwise go unnoticed.
            EXPECT_EQ(&RouteTable::find(word, sampleUri(*r), false), r);
        }
    }
    // No other row takes this method with this path, so the search must run to the end of the
    // table. The checks after it fix that row as the one for any method and any path.
    EXPECT_EQ(&RouteTable::find("DELETE", "/", false), &last);
    EXPECT_EQ(last.handler, &HTTPServer::answerNotImplemented);
    EXPECT_EQ(last.methods, RouteTable::kAnyMethod);
    EXPECT_EQ(last.match, Match::ANY);
}

// The order of the rows decides here: /config/4MJR.html fits both the start pages and the
// configuration pages, and must go to answerClientPage. Moving a row in the table can change these
// results without any row being edited.
TEST(RouteTable, EarlierRowsWinWhereTwoMatch) {
    // A null content means that the row names no step to fill the page. The command protocol words
    // come with an empty uri.
    struct Case {
        const char* method;
        const char* uri;
        bool tls;
        HTTPServer::Handler handler;
        PagePipeline::Content content;
    } cases[] = {
        // the method word in any letter case; the command protocol only on
        // a plain connection
        {"kvxp", "", false, &HTTPServer::answerCommandProtocol, nullptr},
        {"KvXpS", "", false, &HTTPServer::answerSSLSwitch, nullptr},
        {"KVXP", "", true, &HTTPServer::answerNotImplemented, nullptr},
        {"KVXPS", "", true, &HTTPServer::answerNotImplemented, nullptr},
        {"get", "/a.html", false, &HTTPServer::answerFiles, nullptr},
        {"HEAD", "/style.css", true, &HTTPServer::answerFiles, nullptr},
        // a client start page comes before the configuration pages
        {"GET", "/config/4MJR.html", false, &HTTPServer::answerClientPage, nullptr},
        {"GET", "/Fennecraft/4netscape.html", false, &HTTPServer::answerClientPage, nullptr},
        {"GET", "/Fennecraft/4netscape.htm", false, &HTTPServer::answerFiles, nullptr},
        {"GET", "/status.json", false, &HTTPServer::answerStatusJson, nullptr},
        {"GET", "/status.json/", false, &HTTPServer::answerFiles, nullptr},
        {"HEAD", "/metrics", false, &HTTPServer::answerMetrics, nullptr},
        {"GET", "/status.html", false, &HTTPServer::answerFiles, &PagePipeline::statusTables},
        {"GET", "/about.html", false, &HTTPServer::answerFiles, &PagePipeline::aboutPage},
        {"GET", "/config.html", false, &HTTPServer::answerFiles, &PagePipeline::configListing},
        {"GET", "/config/cache.html", false, &HTTPServer::answerFiles, &PagePipeline::configFields},
        {"GET", "/config/error/help.html", false, &HTTPServer::answerFiles, &PagePipeline::configFields},
        {"GET", "/index.html", false, &HTTPServer::answerFiles, nullptr},
        // posts: only to the editor and to CGI programs
        {"POST", "/config/cache.html", false, &HTTPServer::answerConfigPost, nullptr},
        {"post", "/cgi-bin/run", true, &HTTPServer::answerCGI, nullptr},
        {"POST", "/other", false, &HTTPServer::answerNotImplemented, nullptr},
        {"POST", "/config.html", false, &HTTPServer::answerNotImplemented, nullptr},
        {"DELETE", "/style.css", false, &HTTPServer::answerNotImplemented, nullptr},
        {"PUT", "/", false, &HTTPServer::answerNotImplemented, nullptr},
        // the API's calls, each by its method; a file of the same name is
        // never served
        {"POST", "/api/login", false, &HTTPServer::answerApi, nullptr},
        {"GET", "/api/login", true, &HTTPServer::answerApi, nullptr},
        {"POST", "/api/logout", false, &HTTPServer::answerApi, nullptr},
        {"GET", "/api/logout", false, &HTTPServer::answerFiles, nullptr},
        {"POST", "/api/sessions", false, &HTTPServer::answerApi, nullptr},
        {"DELETE", "/api/sessions/holiday", false, &HTTPServer::answerApi, nullptr},
        {"DELETE", "/api/sessions", false, &HTTPServer::answerNotImplemented, nullptr},
        {"PUT", "/api/sessions/holiday/files/a", false, &HTTPServer::answerApi, nullptr},
        {"PUT", "/api/sessions", false, &HTTPServer::answerNotImplemented, nullptr},
    };
    for (const Case& c : cases) {
        // The TLS mark is needed to tell cases apart: KVXP with an empty uri goes to
        // answerCommandProtocol on a plain connection and to answerNotImplemented over TLS.
        SCOPED_TRACE(std::string(c.method) + " " + c.uri + (c.tls ? " (TLS)" : ""));
        const Route& r = RouteTable::find(c.method, c.uri, c.tls);
        EXPECT_EQ(r.handler, c.handler);
        // The handler alone does not identify the row: /status.html and /index.html both go to
        // answerFiles, but only the first has statusTables as its content.
        EXPECT_EQ(r.content, c.content);
    }
}

// A row answered by the API names its call, and only such a row does.
TEST(RouteTable, EveryApiRowNamesItsCall) {
    for (const Route* r = RouteTable::begin(); r != RouteTable::end(); ++r) {
        SCOPED_TRACE(where(*r));
        // Comparing the two booleans checks both directions at once: an API row without a call
        // fails, and so does a call on a row with another handler.
        EXPECT_EQ(r->handler == &HTTPServer::answerApi, r->api != nullptr);
    }
    // The loop shows only that a call is present; these lines pin which one. HEAD gets the same
    // call as a query of the login would, and the path below /api/sessions decides between list
    // and tree.
    EXPECT_EQ(RouteTable::find("POST", "/api/login", false).api, &ApiAccess::login);
    EXPECT_EQ(RouteTable::find("HEAD", "/api/login", false).api, &ApiAccess::current);
    EXPECT_EQ(RouteTable::find("POST", "/api/logout", false).api, &ApiAccess::logout);
    EXPECT_EQ(RouteTable::find("GET", "/api/sessions", false).api, &ApiSessions::list);
    EXPECT_EQ(RouteTable::find("POST", "/api/sessions", false).api, &ApiSessions::create);
    EXPECT_EQ(RouteTable::find("delete", "/api/sessions/x", false).api, &ApiSessions::remove);
    EXPECT_EQ(RouteTable::find("PUT", "/api/sessions/x/files/y", false).api, &ApiSessions::putFile);
    EXPECT_EQ(RouteTable::find("GET", "/api/sessions/x/files", false).api, &ApiSessions::tree);
}

// What serves a file or page: the rows of files, passing over the rows that
// hand a request on; the decisions a row takes for its pages.
TEST(RouteTable, TheFileRowsDecideContentHelpRefreshAndMissingFiles) {
    // Unlike find, forFile takes neither method nor TLS flag. For /config/4MJR.html find gives
    // answerClientPage and for /status.json answerStatusJson, yet here both must end at a row of
    // files.
    for (const char* uri : {"/config/4MJR.html", "/Fennecraft/doc/4pluginIE.html", "/status.json", "/x"}) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(RouteTable::forFile(uri).handler, &HTTPServer::answerFiles);
    }
    EXPECT_EQ(RouteTable::forFile("/config/4MJR.html").content, &PagePipeline::configFields)
        << "a start page below /config/ is a configuration page once the jar is there";
    EXPECT_TRUE(RouteTable::forFile("/Fennecraft/doc/4pluginIE.html").documentationWhenMissing);
    EXPECT_TRUE(RouteTable::forFile("/config/error/help.html").helpPage);
    // This page lies beside the directory /config/error/, not in it, and still counts as a help
    // page.
    EXPECT_TRUE(RouteTable::forFile("/config/errors.html").helpPage);
    EXPECT_FALSE(RouteTable::forFile("/config/cache.html").helpPage);
    // Refresh needs both the interval in the query and the path at the root: the next two lines
    // each take away one of these.
    EXPECT_TRUE(RouteTable::forFile("/status.html?interval=5").refresh);
    EXPECT_FALSE(RouteTable::forFile("/status.html").refresh);
    EXPECT_FALSE(RouteTable::forFile("/x/status.html?interval=5").refresh);
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(RouteTable::forFile("/index.html").whenMissing, "/status.html");
    EXPECT_EQ(RouteTable::forFile("/sub/index.html").whenMissing, nullptr) << "only the start page";
    // Follows the step from the start page: /index.html has no content of its own, so its
    // substitute /status.html is looked up again and brings statusTables.
    EXPECT_EQ(RouteTable::forFile("/status.html").content, &PagePipeline::statusTables)
        << "what a missing start page is answered with";
    // The path begins with /Fennecraft/doc but is not below that directory, so a prefix without
    // its closing slash would wrongly match.
    EXPECT_FALSE(RouteTable::forFile("/Fennecraft/docs.html").documentationWhenMissing);
}
