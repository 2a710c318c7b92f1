// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>

#include "support/TempDir.h"
#include "web/pages/ClientPages.h"

namespace {

// Where a start page is routed while something it needs is missing.
const char* const kInfo = "/Fennecraft/4pluginRSA/info.html";

}  // namespace

TEST(ClientPages, StartPagesNeedTheSignedJarAndAVersionMarker) {
    TempDir dir("client");
    std::string http = dir.mkdir("http");
    dir.mkdir("http/Fennecraft");
    dir.mkdir("http/Fennecraft/4pluginRSA");
    dir.mkdir("http/Fennecraft/4netscape");
    // No jar is there yet. The last address shows that the page's name counts and not the
    // directory before it.
    for (const char* page : {"/Fennecraft/4MJR.html", "/Fennecraft/4pluginIE.html", "/x/4pluginRSA.html"})
        EXPECT_EQ(ClientPages::route(page, http, "2.1b"), kInfo) << page;
    dir.write("http/Fennecraft/4pluginRSA/Fennecraft.jar", "jar");
    EXPECT_EQ(ClientPages::route("/Fennecraft/4MJR.html", http, "2.1b"), kInfo) << "no marker";
    // The marker says 2.1c and the server 2.1b: only the letter at the end may differ, so 2.2
    // below needs a marker of its own.
    dir.write("http/Fennecraft/4pluginRSA/version-2.1c", "");
    EXPECT_EQ(ClientPages::route("/Fennecraft/4MJR.html", http, "2.1b"), "/Fennecraft/4MJR.html")
        << "the letter of the version is free";
    EXPECT_EQ(ClientPages::route("/Fennecraft/4MJR.html", http, "2.2"), kInfo);
    dir.write("http/Fennecraft/4pluginRSA/version-2.2", "");
    EXPECT_EQ(ClientPages::route("/Fennecraft/4pluginIE.html", http, "2.2"), "/Fennecraft/4pluginIE.html");
    // Other names pass through unchanged even though version 9 has no marker, and "4MJR.htm"
    // without its last letter is such another name.
    EXPECT_EQ(ClientPages::route("/Fennecraft/other.html", http, "9"), "/Fennecraft/other.html");
    EXPECT_EQ(ClientPages::route("/Fennecraft/4MJR.htm", http, "9"), "/Fennecraft/4MJR.htm");
}

TEST(ClientPages, TheNetscapePageFallsBackToTheSwingPage) {
    TempDir dir("client");
    std::string http = dir.mkdir("http");
    dir.mkdir("http/Fennecraft");
    dir.mkdir("http/Fennecraft/4pluginRSA");
    dir.mkdir("http/Fennecraft/4netscape");
    dir.write("http/Fennecraft/4pluginRSA/Fennecraft.jar", "jar");
    dir.write("http/Fennecraft/4pluginRSA/version-3.0", "");
    // The signed jar and the marker are there but swing.jar is not, so the Swing page stands in
    // for the requested one.
    EXPECT_EQ(ClientPages::route("/Fennecraft/4netscape.html", http, "3.0"), "/Fennecraft/4netscape/swing.html");
    dir.write("http/Fennecraft/4netscape/swing.jar", "jar");
    EXPECT_EQ(ClientPages::route("/Fennecraft/4netscape.html", http, "3.0"), "/Fennecraft/4netscape.html");
    ::unlink((http + "/Fennecraft/4pluginRSA/version-3.0").c_str());
    // The marker is checked first: without it the information page is shown although swing.jar
    // exists.
    EXPECT_EQ(ClientPages::route("/Fennecraft/4netscape.html", http, "3.0"), kInfo);
}
