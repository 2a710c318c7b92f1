// SPDX-License-Identifier: GPL-2.0-or-later
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "core/File.h"
#include "integration/CommandTableSupport.h"
#include "support/TestClient.h"
#include "support/TestDaemon.h"
#include "support/TextCount.h"

// What one command client can make the daemon keep: its connection while it
// stays silent, log lines and records of unknown commands.

using daemontest::Client;

TEST(SessionLimits, SilentSessionEndsAfterTheIdleTimeout) {
    TestDaemon daemon("idleTimeout 1\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Client client(daemon.port());
    client.send("KVXP\n");
    ASSERT_EQ(client.readUntilFinal().back(), "OK connected");
    client.send("noop\n");
    EXPECT_EQ(client.readLine(), "OK ");
    EXPECT_EQ(client.readLine(), "<eof>");
    EXPECT_TRUE(daemon.waitForLog("Server: no command from 127.0.0.1 for 1 seconds; the session ends")) << daemon.log();
}

// One address may have only so many command connections open: by default a
// quarter of maxOpenConnections, at least 2. One more is refused after the
// greeting and closed; another address is served, and once a connection
// ends the address may open one again.
TEST(SessionLimits, CommandConnectionsPerAddressAreLimited) {
    struct Case {
        std::string config;
        int limit;
    } cases[] = {
        {"maxOpenConnections 12\nconnectionsPerAddress 0\n", 3},
        {"maxOpenConnections 4\nconnectionsPerAddress 0\n", 2},
        {"connectionsPerAddress 1\n", 1},
    };
    for (const Case& c : cases) {
        TestDaemon daemon(c.config);
        ASSERT_TRUE(daemon.start()) << daemon.log();
        std::vector<std::unique_ptr<commandtest::Connection>> open;
        for (int i = 0; i < c.limit; ++i) {
            open.emplace_back(new commandtest::Connection(daemon.port()));
            EXPECT_EQ(open.back()->greeting().back(), "OK connected") << c.config << i;
        }
        commandtest::Connection refused(daemon.port());
        EXPECT_EQ(refused.greeting().back(), "ERR " + std::to_string(c.limit) +
                                                 " connections from your address (the maximum) are already open")
            << c.config;
        EXPECT_TRUE(refused.client().closedByServer()) << c.config;
        commandtest::Connection other(daemon.port(), "127.0.0.2");
        EXPECT_EQ(other.greeting().back(), "OK connected") << c.config;
        EXPECT_EQ(open.front()->final("quit"), "OK ");
        EXPECT_TRUE(open.front()->client().closedByServer());
        open.erase(open.begin());
        // the connection is counted out once its thread has ended
        bool admitted = daemontest::eventually([&] {
            commandtest::Connection again(daemon.port());
            return again.greeting().back() == "OK connected";
        }, 60);
        EXPECT_TRUE(admitted) << c.config;
    }
}

// A connection that has neither logged in nor opened a session is closed
// loginTimeout seconds after it was made, however busy it keeps the line;
// one that logged in or opened a session is not.
TEST(SessionLimits, AConnectionThatNeverLogsInEndsAfterTheLoginTimeout) {
    TestDaemon daemon("loginTimeout 1\nidleTimeout 0\n", {{"etc/accounts", "alice:9unWNl20wPo:\n"}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    commandtest::Connection loggedIn(daemon.port());
    ASSERT_EQ(loggedIn.final("setProtocol 3"), "OK ");
    ASSERT_EQ(loggedIn.final("login alice secret"), "OK LOGIN completed");
    commandtest::Connection anonymous(daemon.port());
    ASSERT_EQ(anonymous.final("newSession"), "OK ");
    commandtest::Connection idle(daemon.port());
    ASSERT_EQ(idle.greeting().back(), "OK connected");
    bool closed = false;
    for (int i = 0; i < 600 && !closed; ++i) {
        std::string answer = idle.final("noop");
        closed = answer == "<eof>";
        if (!closed) {
            EXPECT_EQ(answer, "OK ");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_TRUE(closed) << "the busy connection was closed";
    EXPECT_TRUE(daemon.logHas("Server: 127.0.0.1 neither logged in nor opened a session within 1 seconds; the "
                              "connection ends"))
        << daemon.log();
    EXPECT_EQ(loggedIn.final("noop"), "OK ");
    EXPECT_EQ(anonymous.final("noop"), "OK ");
}

// Unknown commands: the first of a connection is logged, the rest folded
// into one line; the records below the log directory stay at 1,000, the
// oldest (of earlier runs too) removed first.
TEST(SessionLimits, UnknownCommandsAreFoldedAndTheirRecordsKeptFew) {
    TestDaemon daemon;
    daemon.mkdir("log/lineStr");
    for (int i = 0; i < 1000; ++i) {
        std::string path = daemon.path("log/lineStr/pid0001." + std::to_string(1000 + i));
        daemon.write("log/lineStr/pid0001." + std::to_string(1000 + i), "earlier run");
        struct timespec times[2] = {{1000000 + i, 0}, {1000000 + i, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    ASSERT_TRUE(daemon.start()) << daemon.log();
    {
        Client client(daemon.port());
        client.send("KVXP\n");
        ASSERT_EQ(client.readUntilFinal().back(), "OK connected");
        std::string burst;
        for (int i = 0; i < 300; ++i) burst += "bogus" + std::to_string(i) + "\n";
        client.send(burst + "noop\n");
        for (int i = 0; i < 300; ++i) ASSERT_EQ(client.readLine(), "ERR unknown command") << i;
        EXPECT_EQ(client.readLine(), "OK ");
    }
    EXPECT_TRUE(daemon.waitForLog("Server: 299 more unknown commands from 127.0.0.1")) << daemon.log();
    std::string log = daemon.log();
    EXPECT_EQ(count(log, "exception: unknown command"), 1u) << log;
    EXPECT_EQ(count(log, "bogus"), 1u) << log;

    std::vector<std::string> names;
    File::listNames(daemon.path("log/lineStr"), names);
    EXPECT_EQ(names.size(), 1000u);
    size_t earlier = 0;
    for (const std::string& name : names) {
        if (name.rfind("pid0001.", 0) != 0) continue;
        ++earlier;
        EXPECT_GE(std::stoi(name.substr(8)), 1300) << "the oldest go first: " << name;
    }
    EXPECT_EQ(earlier, 700u);
}
