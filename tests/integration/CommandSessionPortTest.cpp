// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <thread>

#include "support/TestDaemon.h"

// A port held by another program at start-up is taken as soon as it is
// free again: the daemon keeps trying once a second.
TEST(CommandSessionPort, BusyPortIsBoundOnALaterAttempt) {
    int port = freeLoopbackPort();
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 5), 0);

    TestDaemon::Options options;
    options.layout = TestDaemon::Simulation;
    options.port = port;
    TestDaemon daemon(options);
    daemon.launch();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // the log opens only after the bind
    EXPECT_FALSE(daemon.logHas("*** Spindrake Pro"));
    ::close(holder);

    ASSERT_TRUE(daemon.waitForLog("*** Spindrake Pro")) << daemon.log();
    EXPECT_TRUE(daemon.waitUntilServing()) << daemon.log();
}
