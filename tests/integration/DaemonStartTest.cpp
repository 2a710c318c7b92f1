// SPDX-License-Identifier: GPL-2.0-or-later
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "integration/CommandTableSupport.h"
#include "support/Child.h"
#include "support/TestDaemon.h"

namespace {

using daemontest::kDaemon;

// The daemon program run with the command line given; it ends by itself.
struct ProgramRun {
    int status;
    std::string output;
};

ProgramRun runProgram(const std::vector<std::string>& commandLine) {
    TestDaemon::Options options;
    options.command = commandLine;
    TestDaemon daemon(options);
    daemon.launch();
    int status = daemon.wait();
    return {status, daemon.output()};
}

}  // namespace

TEST(DaemonStart, AnyOtherArgumentPrintsTheUsageAndExitsZero) {
    ProgramRun run = runProgram({kDaemon, "--fg", "--anything"});
    const std::string& out = run.output;
    EXPECT_EQ(run.status, 0);
    std::string expected = "Spindrake Pro " SPINDRAKE_VERSION
                           "\n"
                           "Network CD and DVD writing server for Linux\n"
                           "Usage: " +
                           kDaemon +
                           " [options]\n"
                           "\t--config=FILE\tthe configuration file to use\n"
                           "\t--fg\t\tdo not go to the background\n"
                           "\t--stdout\twrite the log to stdout\n"
                           "\n";
    EXPECT_EQ(out, expected);
}

TEST(DaemonStart, ForegroundOnStandardOutputLogsStartAndStopsOnSigterm) {
    TestDaemon::Options options;
    options.config = "logLevel 5\n";
    options.logToStdout = true;
    TestDaemon daemon(options);
    daemon.launch();
    // the idle line comes after the signal handlers are in place
    ASSERT_TRUE(daemon.waitForOutput("waiting for request...")) << daemon.output();
    std::regex start(R"(\d{6} T\d{5} L1 \*\*\* Spindrake Pro )" SPINDRAKE_VERSION
                     R"(, \d{4}-\d{2}-\d{2} \d{2}:\d{2}\n)");
    EXPECT_TRUE(std::regex_search(daemon.output(), start)) << daemon.output();
    std::regex ids(R"(L1 uid = \d+, euid = \d+, gid = \d+, egid = \d+\n)");
    EXPECT_TRUE(std::regex_search(daemon.output(), ids)) << daemon.output();
    EXPECT_EQ(daemon.read("spindrake.pid"), std::to_string(daemon.pid()) + "\n");

    daemon.signal(SIGHUP);
    ASSERT_TRUE(daemon.waitForOutput("sigHupHandler: reopening the log file")) << daemon.output();
    EXPECT_EQ(daemon.stop(), 0);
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
        TestDaemon::Options options;
        options.config = "logLevel 1\n";
        options.logToStdout = true;
        TestDaemon daemon(options);
        // Serving, the daemon has its handlers in place. The signal must not
        // come while a thread writes an entry (the handler's own would be
        // dropped then), so the probe's thread is given time to end.
        ASSERT_TRUE(daemon.start()) << daemon.output();
        usleep(300 * 1000);
        daemon.signal(k.signalNumber);
        EXPECT_EQ(daemon.wait(), 128 + k.signalNumber) << daemon.output();
        EXPECT_NE(daemon.output().find(k.line), std::string::npos) << daemon.output();
    }
}

// A reopen that fails (the log directory moved away while the logs were
// rotated) is mended by the next one.
TEST(DaemonStart, TheLogComesBackAfterAFailedReopen) {
    TestDaemon daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    auto logHas = [&](const std::string& dir, const std::string& text) {
        return daemon.read(dir + "/log").find(text) != std::string::npos;
    };
    commandtest::Connection c(daemon.port());
    ASSERT_EQ(c.greeting().back(), "OK connected");
    std::string away = daemon.path("log.away");
    ASSERT_EQ(::rename(daemon.path("log").c_str(), away.c_str()), 0);
    daemon.signal(SIGHUP);
    // a command's entry is written before its answer: once one is missing
    // from the old file, the reopen has failed
    for (int probe = 0;; ++probe) {
        ASSERT_LT(probe, 600);
        std::string mark = "probe-" + std::to_string(probe);
        ASSERT_EQ(c.final("noop " + mark), "OK ");
        if (!logHas("log.away", mark)) break;
        usleep(50 * 1000);
    }
    ASSERT_EQ(::rename(away.c_str(), daemon.path("log").c_str()), 0);
    daemon.signal(SIGHUP);
    bool back = false;
    for (int i = 0; i < 200 && !back; ++i) {
        std::string mark = "after-" + std::to_string(i);
        ASSERT_EQ(c.final("noop " + mark), "OK ");
        back = logHas("log", mark);
        if (!back) usleep(50 * 1000);
    }
    EXPECT_TRUE(back) << daemon.log();
    EXPECT_EQ(daemon.stop(), 0);
}

TEST(DaemonStart, DetachedDaemonWritesItsPidAndLogsUnderIt) {
    TestDaemon::Options options;
    options.foreground = false;
    TestDaemon parent(options);
    parent.launch();
    EXPECT_EQ(parent.wait(), 0) << "the parent returns at once";
    std::string pidText;
    for (int i = 0; i < 600 && pidText.empty(); ++i) {
        pidText = parent.read("spindrake.pid");
        if (pidText.empty()) usleep(50 * 1000);
    }
    ASSERT_FALSE(pidText.empty());
    pid_t pid = std::stoi(pidText);
    ASSERT_NE(pid, parent.pid());
    std::string logText;
    for (int i = 0; i < 600 && logText.find("Config::reload() started") == std::string::npos; ++i) {
        logText = parent.log();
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
    Child usage({daemontest::programDir() + "/KVXpasswd"});
    EXPECT_EQ(usage.readAll(), "Usage: " + daemontest::programDir() + "/KVXpasswd <userid>\n");
    EXPECT_EQ(usage.wait(), 1);

    // the tool works on the accounts of the configuration directory it is
    // given, here a temporary root's
    TestDaemon root;
    Child add({daemontest::programDir() + "/KVXuseradd", "carol"}, root.environment());
    ASSERT_TRUE(add.waitFor("Enter password for carol: "));
    add.send("pw\n");
    add.readAll();
    EXPECT_EQ(add.wait(), 0) << add.output();
    std::string accounts = root.read("etc/accounts");
    EXPECT_EQ(accounts.rfind("carol:", 0), 0u) << accounts;
    EXPECT_EQ(accounts.find(":pw:"), std::string::npos) << "the password is stored hashed\n" << accounts;
}

// The account tools take the names the protocol takes: KVXuseradd those
// of newAccount, KVXpasswd those of login. Another name, an option among
// them, is refused before any password is asked for; -h and --help print
// the usage.
TEST(DaemonStart, AccountToolsRefuseNamesTheProtocolRefuses) {
    TestDaemon root;
    const std::string useradd = daemontest::programDir() + "/KVXuseradd";
    const std::string passwd = daemontest::programDir() + "/KVXpasswd";
    struct Case {
        std::string program, name, output;
        int status;
    } cases[] = {
        {useradd, "--help", "Usage: " + useradd + " <userid>\n", 0},
        {useradd, "-h", "Usage: " + useradd + " <userid>\n", 0},
        {passwd, "--help", "Usage: " + passwd + " <userid>\n", 0},
        {useradd, ".", ".: invalid user name\n", 1},
        {useradd, "..", "..: invalid user name\n", 1},
        {useradd, "", ": invalid user name\n", 1},
        {useradd, "-x", "-x: invalid user name\n", 1},
        {useradd, "a/b", "a/b: invalid user name\n", 1},
        {useradd, "jo:e", "jo:e: invalid user name\n", 1},
        {useradd, "log", "log: reserved user name\n", 1},
        {useradd, "bob.log", "bob.log: reserved user name\n", 1},
        {passwd, ".", ".: invalid user name\n", 1},
        {passwd, "..", "..: invalid user name\n", 1},
    };
    for (const Case& c : cases) {
        Child tool({c.program, c.name}, root.environment());
        tool.send("pw\n");
        tool.closeStdin();
        EXPECT_EQ(tool.readAll(), c.output) << c.program << " " << c.name;
        EXPECT_EQ(tool.wait(), c.status) << c.program << " " << c.name;
    }
    EXPECT_EQ(root.read("etc/accounts"), "") << "no account was made";
}

TEST(DaemonStart, ANameWithAnythingAfterTheToolNameRunsTheDaemon) {
    TempDir dir("role");
    std::string link = dir / "KVXpasswd.old";
    ASSERT_EQ(::symlink(kDaemon.c_str(), link.c_str()), 0);
    ProgramRun run = runProgram({link, "--what"});
    EXPECT_EQ(run.output.rfind("Spindrake Pro ", 0), 0u);
    EXPECT_EQ(run.status, 0);
}

// The root configuration file names the daemon's user: a file or directory
// that someone besides root could have written stops the start before the
// daemon binds its port.
TEST(DaemonStart, UntrustedRootConfigurationFileStopsTheStart) {
    struct Case {
        const char* what;
        std::function<void(TestDaemon&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"a link",
         [](TestDaemon& d) {
             ::rename(d.path("etc/config-root").c_str(), d.path("etc/root-lines").c_str());
             ::symlink(d.path("etc/root-lines").c_str(), d.path("etc/config-root").c_str());
         },
         "is a symbolic link"},
        {"group-writable", [](TestDaemon& d) { ::chmod(d.path("etc/config-root").c_str(), 0660); },
         "is writable by group or others (mode 0660)"},
        {"in a directory others may write", [](TestDaemon& d) { ::chmod(d.path("etc").c_str(), 01777); },
         "of the root configuration file is writable by group or others (mode 1777)"},
        {"another user's",
         [](TestDaemon& d) {
             // as root the file is given away; otherwise the expected owner is another
             if (::chown(d.path("etc/config-root").c_str(), 65534, 65534) != 0) {
             }
         },
         "belongs to uid 65534, not to root (uid 0)"},
    };
    for (Case c : cases) {
        TestDaemon::Options options;
        if (std::string(c.what) == "another user's" && ::getuid() != 0) {
            // a test that is not root stands in for root with its own uid
            options.prefix = {"/usr/bin/env", "SPINDRAKE_TEST_ROOT_UID=65534"};
            c = {c.what, [](TestDaemon&) {}, "not to root (uid 65534)"};
        }
        TestDaemon daemon(options);
        c.spoil(daemon);
        daemon.launch();
        EXPECT_EQ(daemon.wait(), 1) << c.what;
        EXPECT_NE(daemon.output().find("Spindrake does not start: "), std::string::npos) << daemon.output();
        EXPECT_NE(daemon.output().find(c.reason), std::string::npos) << c.what << ": " << daemon.output();
        EXPECT_FALSE(daemontest::Client(daemon.port()).connected()) << c.what;
        EXPECT_EQ(daemon.read("spindrake.pid"), "") << c.what;
    }
}

// The stand-in owner of the tests is not honoured in a privileged run.
TEST(DaemonStart, TestOwnerIsIgnoredWhenRunAsRoot) {
    if (::getuid() != 0) GTEST_SKIP() << "needs a privileged run";
    TestDaemon::Options options;
    options.prefix = {"/usr/bin/env", "SPINDRAKE_TEST_ROOT_UID=65534"};
    TestDaemon daemon(options);
    ASSERT_TRUE(daemon.start()) << daemon.output() << daemon.log();
}

// A second daemon on the same configuration names the first and ends,
// leaving its pid file and its port alone; detached or not.
TEST(DaemonStart, SecondDaemonOnOneConfigurationSaysOneIsRunning) {
    TestDaemon first;
    ASSERT_TRUE(first.start()) << first.log();
    std::string pidText = std::to_string(first.pid()) + "\n";
    EXPECT_EQ(first.read("spindrake.pid"), pidText);
    for (bool foreground : {true, false}) {
        TestDaemon::Options options;
        options.command = {"/usr/bin/env"};
        for (const std::string& e : first.environment()) options.command.push_back(e);
        options.command.push_back(kDaemon);
        options.command.push_back("--config=" + first.path("etc/config"));
        if (foreground) options.command.push_back("--fg");
        TestDaemon second(options);
        second.launch();
        EXPECT_EQ(second.wait(), 1) << second.output();
        EXPECT_NE(second.output().find("Spindrake is already running (pid " + std::to_string(first.pid())),
                  std::string::npos)
            << second.output();
        EXPECT_EQ(first.read("spindrake.pid"), pidText);
    }
    EXPECT_TRUE(first.running());
    daemontest::Client client(first.port());
    client.send("KVXP\n");
    EXPECT_EQ(client.readUntilFinal().back(), "OK connected");
}
