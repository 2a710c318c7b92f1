#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <unistd.h>

#include "integration/CommandTableSupport.h"
#include "support/Child.h"
#include "support/FreePort.h"
#include "support/DaemonRoot.h"

namespace {

const std::string kDaemon = SPINDRAKE_BINARY;

std::string binDir() {
    return kDaemon.substr(0, kDaemon.rfind('/'));
}

}  // namespace

TEST(DaemonStart, AnyOtherArgumentPrintsTheUsageAndExitsZero) {
    Child child({kDaemon, "--fg", "--anything"});
    const std::string& out = child.readAll();
    EXPECT_EQ(child.wait(), 0);
    std::string expected = "Spindrake Pro " SPINDRAKE_VERSION "\n"
                           "Network CD and DVD writing server for Linux\n"
                           "Usage: " + kDaemon + " [options]\n"
                           "\t--config=FILE\tthe configuration file to use\n"
                           "\t--fg\t\tdo not go to the background\n"
                           "\t--stdout\twrite the log to stdout\n"
                           "\n";
    EXPECT_EQ(out, expected);
}

TEST(DaemonStart, ForegroundOnStandardOutputLogsStartAndStopsOnSigterm) {
    DaemonRoot root;
    root.dir().write("etc/config", "logLevel 5\nportNo " + std::to_string(freeLoopbackPort()) + "\n");
    Child daemon({kDaemon, "--config=" + root.path("etc/config"), "--fg", "--stdout"}, root.environment());
    // the idle line comes after the signal handlers are in place
    ASSERT_TRUE(daemon.waitFor("waiting for request...")) << daemon.output();
    std::regex start(R"(\d{6} T\d{5} L1 \*\*\* Spindrake Pro )" SPINDRAKE_VERSION
                     R"(, \d{4}-\d{2}-\d{2} \d{2}:\d{2}\n)");
    EXPECT_TRUE(std::regex_search(daemon.output(), start)) << daemon.output();
    std::regex ids(R"(L1 uid = \d+, euid = \d+, gid = \d+, egid = \d+\n)");
    EXPECT_TRUE(std::regex_search(daemon.output(), ids)) << daemon.output();
    EXPECT_EQ(root.dir().read("spindrake.pid"), std::to_string(daemon.pid()) + "\n");

    daemon.signal(SIGHUP);
    ASSERT_TRUE(daemon.waitFor("sigHupHandler: reopening the log file")) << daemon.output();
    daemon.signal(SIGTERM);
    daemon.readAll();
    EXPECT_EQ(daemon.wait(), 0);
    EXPECT_NE(daemon.output().find("sigTermHandler: preparing for termination"), std::string::npos);
}

// A crash is no clean stop: the daemon logs its line and ends with 128 +
// the signal's number, so that the service manager starts it again.
TEST(DaemonStart, CrashSignalsEndWithAFailureStatus) {
    struct Case {
        int signalNumber;
        const char* line;
    };
    for (Case k : {Case{SIGSEGV, "sigSegvHandler: preparing for termination"},
                   Case{SIGBUS, "sigBusHandler: preparing for termination"},
                   Case{SIGABRT, "sigAbrtHandler: preparing for termination"}}) {
        SCOPED_TRACE(k.line);
        DaemonRoot root;
        int port = freeLoopbackPort();
        root.dir().write("etc/config", "portNo " + std::to_string(port) + "\n");
        Child daemon({kDaemon, "--config=" + root.path("etc/config"), "--fg", "--stdout"}, root.environment());
        // A connection is taken once the handlers are in place. The signal
        // must not come while a thread writes an entry: the handler's own
        // entry would be dropped then, so the probe's thread is given time
        // to end.
        ASSERT_TRUE(daemontest::eventually([&] {
            daemontest::Client probe(port);
            if (!probe.connected()) return false;
            ::shutdown(probe.fd(), SHUT_WR);
            return probe.readLine(60) == "<eof>";
        }, 60)) << daemon.output();
        usleep(300 * 1000);
        daemon.signal(k.signalNumber);
        daemon.readAll();
        EXPECT_EQ(daemon.wait(), 128 + k.signalNumber) << daemon.output();
        EXPECT_NE(daemon.output().find(k.line), std::string::npos) << daemon.output();
    }
}

// A reopen that fails (the log directory moved away while the logs were
// rotated) is mended by the next one.
TEST(DaemonStart, TheLogComesBackAfterAFailedReopen) {
    DaemonRoot root;
    int port = freeLoopbackPort();
    root.dir().write("etc/config", "logLevel 3\nportNo " + std::to_string(port) + "\n");
    Child daemon({kDaemon, "--config=" + root.path("etc/config"), "--fg"}, root.environment());
    auto logHas = [&](const std::string& dir, const std::string& text) {
        return TempDir::readFile(root.path(dir + "/log")).find(text) != std::string::npos;
    };
    // the port is open before this line is logged
    for (int i = 0; i < 600 && !logHas("log", "uid = "); ++i) usleep(50 * 1000);
    commandtest::Connection c(port);
    ASSERT_EQ(c.greeting().back(), "OK connected");
    std::string away = root.path("log.away");
    ASSERT_EQ(::rename(root.path("log").c_str(), away.c_str()), 0);
    daemon.signal(SIGHUP);
    // a command's entry is written before its answer: once one is missing
    // from the old file, the reopen has failed
    int probe = 0;
    for (;; ++probe) {
        ASSERT_LT(probe, 600);
        std::string mark = "probe-" + std::to_string(probe);
        ASSERT_EQ(c.final("noop " + mark), "OK ");
        if (!logHas("log.away", mark)) break;
        usleep(50 * 1000);
    }
    ASSERT_EQ(::rename(away.c_str(), root.path("log").c_str()), 0);
    daemon.signal(SIGHUP);
    bool back = false;
    for (int i = 0; i < 200 && !back; ++i) {
        std::string mark = "after-" + std::to_string(i);
        ASSERT_EQ(c.final("noop " + mark), "OK ");
        back = logHas("log", mark);
        if (!back) usleep(50 * 1000);
    }
    EXPECT_TRUE(back) << TempDir::readFile(root.path("log/log"));
    daemon.signal(SIGTERM);
    daemon.readAll();
    EXPECT_EQ(daemon.wait(), 0);
}

TEST(DaemonStart, DetachedDaemonWritesItsPidAndLogsUnderIt) {
    DaemonRoot root;
    root.dir().write("etc/config", "portNo " + std::to_string(freeLoopbackPort()) + "\n");
    Child parent({kDaemon, "--config=" + root.path("etc/config")}, root.environment());
    parent.readAll();
    EXPECT_EQ(parent.wait(), 0) << "the parent returns at once";
    std::string pidText;
    for (int i = 0; i < 600 && pidText.empty(); ++i) {
        pidText = root.dir().read("spindrake.pid");
        if (pidText.empty()) usleep(50 * 1000);
    }
    ASSERT_FALSE(pidText.empty());
    pid_t pid = std::stoi(pidText);
    ASSERT_NE(pid, parent.pid());
    std::string logText;
    for (int i = 0; i < 600 && logText.find("Config::reload() started") == std::string::npos; ++i) {
        logText = root.dir().read("log/log");
        usleep(50 * 1000);
    }
    char thread[16];
    std::snprintf(thread, sizeof thread, " T%05d L1 ***", static_cast<int>(pid) % 100000);
    EXPECT_NE(logText.find(thread), std::string::npos) << "the main thread carries the child's pid\n" << logText;
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    for (int i = 0; i < 600 && ::kill(pid, 0) == 0; ++i) usleep(50 * 1000);
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST(DaemonStart, AccountToolsAreTheSameProgramUnderAnotherName) {
    Child usage({binDir() + "/KVXpasswd"});
    EXPECT_EQ(usage.readAll(), "Usage: " + binDir() + "/KVXpasswd <userid>\n");
    EXPECT_EQ(usage.wait(), 1);

    Child add({binDir() + "/KVXuseradd", "carol"});
    ASSERT_TRUE(add.waitFor("Enter password for carol: "));
    add.send("pw\n");
    add.readAll();
    EXPECT_EQ(add.wait(), 1) << "the accounts operation is not available yet";
}

TEST(DaemonStart, ANameWithAnythingAfterTheToolNameRunsTheDaemon) {
    TempDir dir("role");
    std::string link = dir / "KVXpasswd.old";
    ASSERT_EQ(::symlink(kDaemon.c_str(), link.c_str()), 0);
    Child child({link, "--what"});
    EXPECT_EQ(child.readAll().rfind("Spindrake Pro ", 0), 0u);
    EXPECT_EQ(child.wait(), 0);
}
