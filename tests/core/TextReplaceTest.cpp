// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "core/TextReplace.h"
#include "support/LogCapture.h"

// The replacement is TextMatch::replaceAll's; what the template filling
// adds is its class debug line, written only where a marker is replaced.
TEST(TextReplace, FillsEveryMarkerAndWritesItsDebugLine) {
    LogCapture capture;
    capture.log().setDebugSelection("HTTPServer::replace");
    std::string page = "<p>@X@ and @X@</p>";
    TextReplace::replace(page, "@X@", "@X@!");
    EXPECT_EQ(page, "<p>@X@! and @X@!</p>") << "a value is not searched again";
    std::string unchanged = "no marker";
    TextReplace::replace(unchanged, "@X@", "1");
    TextReplace::replace(unchanged, "", "1");
    EXPECT_EQ(unchanged, "no marker");
    std::string log = capture.text();
    EXPECT_NE(log.find("HTTPServer::replace length = 18"), std::string::npos) << log;
    EXPECT_EQ(log.find("length = 9"), std::string::npos) << "no line without a marker\n" << log;
}
