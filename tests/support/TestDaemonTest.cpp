// SPDX-License-Identifier: GPL-2.0-or-later
#include <csignal>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/TestDaemon.h"

// The fixture's own check: a stand-in for the daemon that prints a captured
// sanitizer report or dies of a signal makes the running test fail with
// that text, however the run ends. The failures are caught by a spy, so
// these tests themselves pass.

namespace {

const std::string kSupport = SPINDRAKE_SOURCE_DIR "/tests/support";
const std::string kStandIn = kSupport + "/stand-in-daemon";

std::string report(const std::string& name) {
    return kSupport + "/reports/" + name;
}

enum class Ending { Start, Wait, TestEndsEarly, Stop };

std::vector<std::string> failuresIn(const ::testing::TestPartResultArray& results) {
    std::vector<std::string> failures;
    for (int i = 0; i < results.size(); ++i) failures.push_back(results.GetTestPartResult(i).message());
    return failures;
}

// Waits until the process has ended without reaping it.
void waitUntilGone(pid_t pid) {
    daemontest::eventually(
        [&] {
            std::string stat = TempDir::readFile("/proc/" + std::to_string(pid) + "/stat");
            size_t state = stat.rfind(") ");
            return state == std::string::npos || stat.compare(state + 2, 1, "Z") == 0;
        },
        30);
}

// Runs a stand-in daemon and ends the run as given, after it printed
// shown or, for one that kills itself, after it ended: the failures the
// fixture recorded.
std::vector<std::string> failuresOf(const std::vector<std::string>& standIn, Ending ending,
                                    const std::string& shown = "") {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter spy(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        TestDaemon::Options options;
        options.command = {kStandIn};
        options.command.insert(options.command.end(), standIn.begin(), standIn.end());
        TestDaemon daemon(options);
        if (ending == Ending::Start) {
            EXPECT_FALSE(daemon.start(30)) << "a stand-in never serves";
            return failuresIn(results);
        }
        daemon.launch();
        if (!shown.empty())
            daemon.waitForOutput(shown, 30);
        else if (standIn[0] == "signal")
            waitUntilGone(daemon.pid());
        if (ending == Ending::Wait) daemon.wait();
        if (ending == Ending::Stop) daemon.stop();
    }
    return failuresIn(results);
}

}  // namespace

TEST(TestDaemon, ASanitizerReportFailsTheTestWithItsText) {
    struct Case {
        std::vector<std::string> standIn;
        Ending ending;
        const char* text;  // a line of the report
    } cases[] = {
        {{"report", report("address-heap-use-after-free.txt"), "1"},
         Ending::Start,
         "ERROR: AddressSanitizer: heap-use-after-free on address"},
        {{"report", report("leak-direct.txt"), "23"}, Ending::Wait, "Direct leak of 64 byte(s) in 1 object(s)"},
        {{"report", report("undefined-signed-overflow.txt"), "0"},
         Ending::Wait,
         "runtime error: signed integer overflow: 2147483647 + 1"},
        // still running when the test ends: killed and checked then
        {{"stay", report("thread-data-race.txt")}, Ending::TestEndsEarly, "WARNING: ThreadSanitizer: data race"},
        {{"stay", report("thread-data-race.txt")}, Ending::Stop, "Previous write of size 4"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> failures = failuresOf(c.standIn, c.ending, c.standIn[0] == "stay" ? "SUMMARY" : "");
        ASSERT_EQ(failures.size(), 1u) << c.text;
        EXPECT_NE(failures[0].find("the daemon reported:\n"), std::string::npos) << failures[0];
        EXPECT_NE(failures[0].find(c.text), std::string::npos) << failures[0];
    }
}

TEST(TestDaemon, ADeathByASignalFailsTheTestUnlessTheFixtureSentIt) {
    for (Ending ending : {Ending::Start, Ending::Wait, Ending::TestEndsEarly}) {
        std::vector<std::string> failures = failuresOf({"signal", "SEGV"}, ending);
        ASSERT_EQ(failures.size(), 1u) << static_cast<int>(ending);
        EXPECT_NE(failures[0].find("died of signal 11 (Segmentation fault)"), std::string::npos) << failures[0];
    }
    EXPECT_EQ(failuresOf({"signal", "ABRT"}, Ending::Wait).size(), 1u);
    // kill() and stop() end the daemon with their own signals
    EXPECT_TRUE(failuresOf({"stay", "/dev/null"}, Ending::TestEndsEarly).empty());
    EXPECT_TRUE(failuresOf({"stay", "/dev/null"}, Ending::Stop).empty());
    EXPECT_TRUE(failuresOf({"report", "/dev/null", "3"}, Ending::Wait).empty()) << "an exit status is the test's";
}

// The real daemon under the fixture: serving, restarted on the same root,
// its idle figure taken while no connection thread exists.
TEST(TestDaemon, TheDaemonServesAndRestartsOnTheSameRoot) {
    TestDaemon daemon("logLevel 5\n", {{"etc/greeting", "kept\n"}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    pid_t first = daemon.pid();
    EXPECT_GT(daemon.idleThreads(), 1);
    EXPECT_TRUE(daemon.waitUntilIdle());
    EXPECT_TRUE(daemon.waitForLog("waiting for request..."));
    ASSERT_TRUE(daemon.restart()) << daemon.log();
    EXPECT_NE(daemon.pid(), first);
    EXPECT_EQ(daemon.read("etc/greeting"), "kept\n");
    daemontest::Client client(daemon.port());
    client.send("KVXP\n");
    EXPECT_EQ(client.readUntilFinal().back(), "OK connected");
    EXPECT_EQ(daemon.stop(), 0);
}
