// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/Config.h"
#include "engine/EngineTestSupport.h"
#include "engine/commands/ServerPro.h"
#include "engine/writers/WriterReservation.h"
#include "support/ThrownMessage.h"

// Before a configuration is loaded, the operations that need one refuse
// with one error, whoever reads it (they used to read through a null
// pointer).
TEST(NoConfiguration, OperationsThatNeedOneRefuseAlike) {
    if (Config::instance() != nullptr) GTEST_SKIP() << "an earlier test of this process loaded a configuration";
    EXPECT_EQ(thrownMessage([] { Config::current(); }), "no configuration");
    enginetest::ServerOnSocketPair served;
    ServerPro& server = served.server();
    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"the writer listing", [&] { WriterReservation::writerStatus(server); }},
        {"the DVD media", [] { DVDplusRW::getSupportedMedia(); }},
        {"a DVD medium check", [&] { server.checkMedium("DVD+R"); }},
    };
    for (const Case& c : cases) EXPECT_EQ(thrownMessage(c.call), "no configuration") << c.what;
}
