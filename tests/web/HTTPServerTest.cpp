// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "web/http/HTTPServer.h"

TEST(HTTPServer, OnlyAbsolutePathsWithoutDotDotAreServed) {
    struct Case {
        const char* uri;
        bool servable;
    } cases[] = {
        {"/", true},        {"/index.html", true}, {"/a/b.c/d", true}, {"/.hidden", true},
        {"/a/../b", false}, {"/..", false},        {"/a..b", false},   {"a.html", false},
        {"", false},        {"http://h/x", false}, {"..%2f/x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HTTPServer::isServableUri(c.uri), c.servable) << c.uri;
}

TEST(HTTPServer, TheStatusPageRefreshInterval) {
    EXPECT_EQ(HTTPServer::refreshInterval("/status.html?interval=10"), 10);
    EXPECT_EQ(HTTPServer::refreshInterval("/status.html?interval="), 0);
    EXPECT_EQ(HTTPServer::refreshInterval("/status.html?interval=1a"), 1) << "the digits only";
    EXPECT_EQ(HTTPServer::refreshInterval("/status.html?interval=99999999999999999999"),
              HTTPServer::kMaxRefreshInterval)
        << "capped, no overflow";
    EXPECT_EQ(HTTPServer::refreshInterval("/status.html"), -1);
    EXPECT_EQ(HTTPServer::refreshInterval("/x/status.html?interval=10"), -1);
}

TEST(HTTPServer, PagesAreHtmlHtmAndJnlpFiles) {
    for (const char* page : {"/a.html", "/a.htm", "/Fennecraft/start.jnlp"}) EXPECT_TRUE(HTTPServer::isPage(page));
    for (const char* file : {"/a.css", "/a.html.gz", "/README", "/a.jnlp2"}) EXPECT_FALSE(HTTPServer::isPage(file));
}
