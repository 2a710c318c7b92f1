// SPDX-License-Identifier: GPL-2.0-or-later
// Which posts come from this server's own pages: the site an Origin or
// Referer names against the Host the request went to.
#include <gtest/gtest.h>
#include <string>

#include "TextSource.h"
#include "web/http/HTTPRequest.h"
#include "web/http/RequestOrigin.h"

TEST(RequestOrigin, APostPassesOnlyFromTheSiteItWentTo) {
    struct Case {
        const char* origin;
        const char* referer;
        const char* host;
        bool tls;
        bool passes;
    } cases[] = {
        {"", "", "burner:12411", false, true},  // a tool names no page
        {"", "", "", false, true},
        {"http://burner:12411", "", "burner:12411", false, true},
        {"http://BURNER:12411", "", "burner:12411", false, true},
        {"http://burner", "", "burner", false, true},
        {"http://burner:80", "", "burner", false, true},
        {"https://burner", "", "burner:443", true, true},
        {"http://[::1]:12411", "", "[::1]:12411", false, true},
        {"", "http://burner:12411/config/server.html?x#y", "burner:12411", false, true},
        {"http://evil.example", "", "burner:12411", false, false},
        {"http://burner:8080", "", "burner:12411", false, false},  // another port, another site
        {"http://burner", "", "burner:12411", false, false},
        {"null", "", "burner:12411", false, false},
        {"ftp://burner:12411", "", "burner:12411", false, false},
        {"http://user@burner:12411", "", "burner:12411", false, false},
        {"http://burner:12411", "", "", false, false},  // a site but no Host
        {"http://burner:99999", "", "burner:99999", false, false},
        {"http://burner:12411", "http://evil.example/", "burner:12411", false, true},  // Origin decides
        {"http://evil.example", "http://burner:12411/", "burner:12411", false, false},
        {"", "http://evil.example/config/", "burner:12411", false, false},
        {"", "/config/server.html", "burner:12411", false, false},
        {"http://bur ner:12411", "", "bur ner:12411", false, false},
    };
    // EXPECT_EQ does not stop the loop, so one run reports each failing row. The three header
    // texts are streamed because the compared values are mere booleans and would not tell the rows
    // apart.
    for (const Case& c : cases)
        EXPECT_EQ(RequestOrigin::fromThisSite(c.origin, c.referer, c.host, c.tls), c.passes)
            << c.origin << " | " << c.referer << " | " << c.host;
}

// The values hold characters at which a header could be cut by mistake: the colons of the IPv6
// address and the port, and the comma, question mark and equals sign of the Referer.
TEST(RequestOrigin, TheHeadersAreTakenWholeFromTheRequest) {
    TextSource in("POST /config/x HTTP/1.0\r\nHost: [::1]:12411\r\nOrigin: http://[::1]:12411\r\n"
                  "Referer: http://a.example:8080/p,q?r=s\r\n\r\n");
    HTTPRequest request(in);
    EXPECT_EQ(request.hostAndPort(), "[::1]:12411");
    EXPECT_EQ(request.origin(), "http://[::1]:12411");
    EXPECT_EQ(request.referer(), "http://a.example:8080/p,q?r=s");
}
