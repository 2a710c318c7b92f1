// SPDX-License-Identifier: GPL-2.0-or-later
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "integration/CommandTableSupport.h"
#include "support/TestDaemon.h"

// The daemon reading its configuration files: what it logs about them at
// start-up, and the files it creates in a fresh configuration directory.

namespace {

const char* const kSetpriv = "/usr/bin/setpriv";

// A daemon with its log on standard output and the configuration files the
// test writes itself; prefix runs in front of it.
TestDaemon::Options ownFiles(const std::vector<std::string>& prefix = {}) {
    TestDaemon::Options options;
    options.writeConfig = false;
    options.logToStdout = true;
    options.prefix = prefix;
    return options;
}

// Starts the daemon, waits until it idles after its first reload, stops it
// with SIGTERM and returns everything it wrote.
std::string runDaemon(TestDaemon& daemon) {
    daemon.launch();
    bool idle = daemon.waitForOutput("waiting for request...");
    daemon.stop();
    EXPECT_TRUE(idle) << "the daemon never got past its reload\n" << daemon.output();
    return daemon.output();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string portDump(int port) {
    return "\"portNo\" \"" + std::to_string(port) + "\"";
}

}  // namespace

TEST(ConfigFileDaemon, SpellingsAndFaultyLinesAreLoggedAndReadingGoesOn) {
    struct Case {
        std::string text;   // "@PORT@" stands for a free port
        std::string fault;  // the recorded fault: "line N: ..." of the ordinary file
    };
    const char garbage[] = "\x01\x02\xfe\xff garbage\x7f\0zero\n";
    Case cases[] = {
        {"logLevel 5\nportNo @PORT@\nbogus 1\n", "line 3: \"bogus=1\": unknown symbol"},
        {"logLevel 5\nportNo=@PORT@\nimageFile /tmp/image.iso\n",
         "line 3: \"imageFile=/tmp/image.iso\": now internal, remove line"},
        {"logLevel 5\n  portNo = @PORT@  \nportNo 1\n", "line 3: \"portNo=1\": portNo already set in line 2"},
        {"logLevel 5\nportNo @PORT@\nmaxStoreMBs 100\n",
         "line 3: \"maxStoreMBs=100\": : use maxMBytesInSpoolDir (see Spindrake/config.eg)"},
        // A non-numeric integer, binary garbage and a line of 5,000
        // characters (read as pieces of 1,023) are skipped; the port on the
        // last line, which has no line end, is still read.
        {"logLevel 5\nmaxCopies abc\n" + std::string(garbage, sizeof garbage - 1) + std::string(5000, 'y') +
             "\nportNo @PORT@",
         "line 2: \"maxCopies=abc\": invalid integer value"},
    };
    for (Case& c : cases) {
        TestDaemon daemon(ownFiles());
        int port = daemon.port();
        ASSERT_GT(port, 0);
        std::string text = c.text;
        text.replace(text.find("@PORT@"), 6, std::to_string(port));
        daemon.write("etc/config", text);
        std::string out = runDaemon(daemon);
        EXPECT_TRUE(contains(out, "Error in " + daemon.path("etc/config") + ": " + c.fault)) << c.fault << "\n" << out;
        EXPECT_TRUE(contains(out, portDump(port))) << c.fault << "\n" << out;
        EXPECT_EQ(out.find("Error in ", out.find("Error in ") + 1), std::string::npos)
            << "only the first faulty line is recorded\n"
            << out;
    }
}

// A number beyond 32 bits once wrapped to 0 and turned every client away
// as one too many; now it is a configuration error naming its line, and
// clients are told so.
TEST(ConfigFileDaemon, ANumberOutsideItsRangeIsAConfigurationErrorNamingItsLine) {
    TestDaemon daemon("maxOpenConnections 4294967296\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    commandtest::Connection client(daemon.port());
    ASSERT_FALSE(client.greeting().empty());
    EXPECT_EQ(client.greeting().back().rfind("ERR Server Configuration Error", 0), 0u)
        << client.greeting().back();
    std::string log = daemon.log();
    std::smatch line;
    EXPECT_TRUE(std::regex_search(log, line,
                                  std::regex("Error in " + daemon.path("etc/config") +
                                             ": line [0-9]+: \"maxOpenConnections=4294967296\": out of range "
                                             "<4294967296> \\(1 to 10000\\)")))
        << log;
}

TEST(ConfigFileDaemon, TheDaemonUserComesOnlyFromTheRootFile) {
    if (::geteuid() != 0 || ::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    // Without the right to change its user id the daemon stays root: it
    // then does not run as a user named in the root file, which the reload
    // must report.
    const std::vector<std::string> keepRoot = {kSetpriv, "--bounding-set=-setuid"};
    TestDaemon ordinary(ownFiles(keepRoot));
    int port = ordinary.port();
    ordinary.write("etc/config", "logLevel 5\nuser nobody\nportNo " + std::to_string(port) + "\n");
    // the root file can add settings but not override the ordinary file's
    ordinary.write("etc/config-root", "portNo 1\n");
    std::string out = runDaemon(ordinary);
    EXPECT_FALSE(contains(out, "Cannot set user")) << out;
    EXPECT_TRUE(contains(out, "Config::reload(): geteuid() = 0")) << out;
    EXPECT_TRUE(contains(
        out, "Error in " + ordinary.path("etc/config-root") + ": line 1: \"portNo=1\": portNo already set in line 3"))
        << out;
    EXPECT_TRUE(contains(out, portDump(port))) << out;

    TestDaemon rootFile(ownFiles(keepRoot));
    rootFile.write("etc/config", "logLevel 5\nportNo " + std::to_string(rootFile.port()) + "\n");
    rootFile.write("etc/config-root", "user nobody\n");
    out = runDaemon(rootFile);
    EXPECT_TRUE(contains(out, "user = nobody, uid = 65534")) << out;
    std::regex failed(R"(L1 reload\(\): Cannot set user "nobody" and group "[^"]+"\n)");
    EXPECT_TRUE(std::regex_search(out, failed)) << out;
    EXPECT_FALSE(contains(out, "Config::reload(): geteuid() = ")) << "the reload stops at the user check\n" << out;
}

TEST(ConfigFileDaemon, AFreshConfigurationDirectoryGetsTheDefaultFiles) {
    TestDaemon daemon(ownFiles());
    daemon.launch();
    // The files and the password line come from reading the configuration,
    // before the daemon does anything else.
    ASSERT_TRUE(daemon.waitForOutput("Configuration password: ")) << daemon.output();
    daemon.stop();
    std::string out = daemon.output();

    std::string config = daemon.read("etc/config");
    size_t at = 0;
    for (const char* heading : {"# 1. Features", "# 2. Server", "# 3. Directories", "# 4. Cache",
                                "# 5. CD-ROM(s) and CD-writer(s)", "# 6. Programs", "# 7. Options"}) {
        size_t found = config.find(std::string("\n") + heading + "\n", at);
        ASSERT_NE(found, std::string::npos) << heading << "\n" << config;
        at = found + 1;
    }
    std::string server = config.substr(config.find("# 2. Server"),
                                       config.find("# 3. Directories") - config.find("# 2. Server"));
    EXPECT_TRUE(std::regex_search(server, std::regex("\ngroup=[^\n]+\n"))) << server;
    EXPECT_TRUE(std::regex_search(server, std::regex("\nuser=[^\n]+\n"))) << server;

    std::string greeting = daemon.path("etc/greeting");
    EXPECT_EQ(daemon.read("etc/greeting"), "Welcome to Spindrake.\n\nThis is the contents of " + greeting + ".\n");
    std::string waitForCD = daemon.path("etc/waitForCD");
    EXPECT_EQ(daemon.read("etc/waitForCD"),
              "The CD-writer No. $writerNo ($writerType) was reserved for $reservedMinutes minutes.\n"
              "Please insert a CD-R(W) and wait until it is ejected!\n\nThis is the contents of " +
                  waitForCD + ".\n");

    // The generated password is shown once and never stored in clear.
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(out, shown, std::regex("Configuration password: ([A-Z]{16})\n"))) << out;
    std::string password = shown[1];
    EXPECT_EQ(out.find(password), out.rfind(password)) << out;
    std::string stored = daemon.read("etc/password");
    EXPECT_FALSE(stored.empty());
    EXPECT_FALSE(contains(stored, password)) << stored;
    struct stat st;
    ASSERT_EQ(::stat(daemon.path("etc/password").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
