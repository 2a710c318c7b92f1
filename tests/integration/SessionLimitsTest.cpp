#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/File.h"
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
