// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>

#include "support/TempDir.h"
#include "web/http/DocumentRoot.h"

// Checks how the value of a Host header selects a directory. The first test covers the text step
// alone: a port is cut off, and a name that could leave the web directory becomes empty. The
// second runs the lookup on a temporary tree, where an empty name or a missing directory gives the
// web directory itself.
TEST(DocumentRoot, OnlyAPlainHostNameNamesADirectory) {
    struct Case {
        const char* host;
        const char* name;
    } cases[] = {
        {"example", "example"},
        {"example.org", "example.org"},
        {"example:8080", "example"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"..:80", ""},
        {"a/b", ""},
        {"/", ""},
        {":80", ""},
        {"a..b", "a..b"},
        {"[::1]", "[::1]"},
    };
    for (const Case& c : cases) EXPECT_EQ(DocumentRoot::hostDirectoryName(c.host), c.name) << c.host;
}

TEST(DocumentRoot, APerHostDirectoryBelowTheWebDirectoryIsUsedWhenItExists) {
    TempDir dir("docroot");
    std::string http = dir.mkdir("http");
    dir.mkdir("http/example");
    dir.write("http/plain", "a file, not a directory");
    EXPECT_EQ(DocumentRoot::forHost(http, "example"), http + "/example");
    EXPECT_EQ(DocumentRoot::forHost(http, "example:8080"), http + "/example");
    // "plain" exists but is a regular file, so existence alone must not be enough.
    for (const char* host : {"other", "plain", "", ".", "..", "../http", "/tmp"})
        EXPECT_EQ(DocumentRoot::forHost(http, host), http) << host;
}
