// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "protocol/SessionRegistry.h"

TEST(SessionRegistry, ReloadWaitsForTheLastSessionToClose) {
    SessionRegistry registry;
    int first = registry.open();
    int second = registry.open();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(registry.openCount(), 2);

    int reloads = 0, rebuilds = 0;
    // With two sessions open the action is kept for later, and false tells the caller that it has
    // not run yet.
    EXPECT_FALSE(registry.runWhenIdle([&] { ++reloads; }));
    registry.rebuildWhenIdle([&] { ++rebuilds; });
    registry.close();
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(rebuilds, 0);
    // Only the close that brings the count to 0 runs the pending actions, each of them once.
    registry.close();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(registry.openCount(), 0);

    // idle: at once, and only once
    EXPECT_TRUE(registry.runWhenIdle([&] { ++reloads; }));
    EXPECT_EQ(reloads, 2);
    registry.open();
    registry.close();
    // Another open and close finds nothing pending, so the counts stay as they were.
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(rebuilds, 1);
}
