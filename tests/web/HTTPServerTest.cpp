// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "web/http/HTTPServer.h"

// Pins what the server decides from a URI alone: whether it may be served, which refresh interval
// it asks for, whether it is a page, and whether it moves to the web port. The functions are
// static, so no server is started. The path check is purely textual: two dots in a row are refused
// even inside a name such as "/a..b", and a URI must begin with a slash.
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
    // A given but empty interval is 0, while -1 says that the URI is no status page with an
    // interval.
    EXPECT_EQ(HTTPServer::refreshInterval("/status.html?interval=10"), 10);
    EXPECT_EQ(HTTPServer::refreshInterval("/status.html?interval="), 0);
    EXPECT_EQ(HTTPServer::refreshInterval("/status.html?interval=1a"), 1) << "the digits only";
    // Twenty nines don't fit into 64 bits, so the limit must apply while the digits are being
    // read.
    EXPECT_EQ(HTTPServer::refreshInterval("/status.html?interval=99999999999999999999"),
              HTTPServer::kMaxRefreshInterval)
        << "capped, no overflow";
    EXPECT_EQ(HTTPServer::refreshInterval("/status.html"), -1);
    EXPECT_EQ(HTTPServer::refreshInterval("/x/status.html?interval=10"), -1);
}

TEST(HTTPServer, PagesAreHtmlHtmAndJnlpFiles) {
    for (const char* page : {"/a.html", "/a.htm", "/Fennecraft/start.jnlp"}) EXPECT_TRUE(HTTPServer::isPage(page));
    // Only the very end of the path counts, so a longer ending such as ".html.gz" or ".jnlp2" is
    // no page.
    for (const char* file : {"/a.css", "/a.html.gz", "/README", "/a.jnlp2"}) EXPECT_FALSE(HTTPServer::isPage(file));
}

// With a web port, the main port sends pages there, at the address the
// peer reached; files, the machine-readable status and the client's
// ".jnlp" stay.
TEST(HTTPServer, PagesMoveToTheWebPort) {
    EXPECT_EQ(HTTPServer::locationAt(false, "192.0.2.7", 12412, "/status.html?interval=5"),
              "http://192.0.2.7:12412/status.html?interval=5");
    // An IPv6 address needs brackets in a URL, or its colons would run into the one before the
    // port.
    EXPECT_EQ(HTTPServer::locationAt(true, "::1", 12412, "/"), "https://[::1]:12412/");
    for (const char* uri : {"/", "/config/", "/status.html", "/status.html?interval=5", "/config/server.html", "/a.htm"})
        EXPECT_TRUE(HTTPServer::movesToWebPort(uri)) << uri;
    // The query is not part of the ending: "x.jnlp?a.html" is still a ".jnlp" file. "/config"
    // without its final slash stays as well.
    for (const char* uri : {"/status.json", "/metrics", "/default.css", "/penguin.png", "/Fennecraft/x.jnlp",
                            "/Fennecraft/x.jnlp?a.html", "/config"})
        EXPECT_FALSE(HTTPServer::movesToWebPort(uri)) << uri;
}
