// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string>

#include "web/api/ApiExchange.h"
#include "web/http/HTTPServer.h"
#include "web/pages/PagePipeline.h"

// Where a web request goes: one row per route, in the order of the routing
// rules; the first row that matches the method and the URI answers. A row
// names the handler that answers and what else the route decides: the
// content a page reached by it is filled with, whether its error box links
// to the help pages, whether its query names the refresh interval, what a
// missing file is answered with, and whether it is open inside an
// encrypted connection. The last row answers every request no other row
// took ("Not Implemented"). Checks that come before any row (a URI that
// may not be served, a post from a page of another site) are HTTPServer's.
// A constant table; any thread reads it.
class RouteTable {
public:
    // The methods a row answers, as bits.
    enum Method : unsigned { GET = 1, HEAD = 2, POST = 4, KVXP = 8, KVXPS = 16, OTHER = 32, PUT = 64, DELETE = 128 };
    static constexpr unsigned kFetch = GET | HEAD;
    static constexpr unsigned kAnyMethod = ~0u;
    enum class Match { EXACT, PREFIX, SUFFIX, ANY };

    struct Route {
        unsigned methods;
        Match match;
        const char* path;
        HTTPServer::Handler handler;
        // What a page reached by this row is filled with; null: nothing of
        // its own.
        PagePipeline::Content content = nullptr;
        // The page is a help page: its error box links nowhere.
        bool helpPage = false;
        // The query ("?interval=N") names the page's refresh interval; the
        // URI without it is served.
        bool refresh = false;
        // The URI served in place of a missing file (null: 404).
        const char* whenMissing = nullptr;
        // A missing file is redirected to the documentation site.
        bool documentationWhenMissing = false;
        // Only on a plain connection, never inside an encrypted one.
        bool plainOnly = false;
        // The call of the HTTP API that answers (HTTPServer::answerApi).
        ApiCall api = nullptr;

        bool matches(unsigned method, const std::string& uri, bool tls) const;
        // A copy with one more decision, as the table is written:
        // route(...).with(&Route::helpPage, true).
        template <typename T>
        Route with(T Route::*decision, T value) const {
            Route r = *this;
            r.*decision = value;
            return r;
        }
    };

    // The first row for the method word (letter case ignored) and uri on a
    // plain (tls false) or an encrypted connection; the last row when no
    // other matches.
    static const Route& find(const std::string& method, const std::string& uri, bool tls);
    // The row whose files and pages serve uri: the first row answered by
    // HTTPServer::answerFiles that matches a GET of it (rows that hand a
    // request on, such as the client start pages, are passed over). Pages
    // answering a configuration post are filled as the same URI's GET.
    static const Route& forFile(const std::string& uri);
    // The method word's bit; OTHER for a word of no row.
    static unsigned methodOf(const std::string& word);

    static const Route* begin();
    static const Route* end();
    static size_t size() { return static_cast<size_t>(end() - begin()); }
};
