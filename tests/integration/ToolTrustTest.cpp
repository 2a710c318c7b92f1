// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "integration/CommandTableSupport.h"
#include "support/TestDaemon.h"

// Tool and mail programs that anyone but root could have put in place or
// could change are never run: the reload reports them as a configuration
// error naming the path, and a program that became so after the start is
// refused when it would run.

using commandtest::Connection;

namespace {

// A program that leaves a mark when it runs.
std::string markingProgram(const TempDir& dir, const std::string& name, const std::string& mark) {
    dir.write(name, "#!/bin/sh\necho ran >> " + mark + "\ncat > /dev/null\n");
    ::chmod((dir / name).c_str(), 0755);
    return dir / name;
}

bool ran(const std::string& mark) {
    struct stat st;
    return ::lstat(mark.c_str(), &st) == 0;
}

}  // namespace

TEST(ToolTrust, ProgramsOthersCouldChangeAreAConfigurationErrorAndNeverRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to the user nobody";
    struct Case {
        const char* what;
        const char* item;
        bool ownedByNobody;  // else the directory is writable by everyone
    } cases[] = {
        {"image tool owned by nobody", "mkisofsInternalPath", true},
        {"image tool in a world-writable directory", "mkisofsInternalPath", false},
        {"mail program owned by nobody", "mailPath", true},
        {"mail program in a world-writable directory", "mailPath", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tools("tools");
        ::chmod(tools.path().c_str(), 0755);
        std::string dir = tools.mkdir("bin");
        std::string mark = tools / "ran";
        std::string program = markingProgram(tools, "bin/tool", mark);
        if (c.ownedByNobody) {
            ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
        }
        ::chmod(dir.c_str(), c.ownedByNobody ? 0755 : 0777);
        TestDaemon daemon(std::string(c.item) + " " + program + "\n");
        ASSERT_TRUE(daemon.start()) << daemon.log();
        std::string fault = c.ownedByNobody ? program + " does not belong to root"
                                            : dir + " is writable by group or others (mode 0777)";
        std::string what = std::string(c.item) == "mailPath" ? "mailPath" : "The tool mkisofs";
        EXPECT_TRUE(daemon.waitForLog("reload(): " + what + " (" + program + ") is not trusted: " + fault))
            << daemon.log();
        Connection client(daemon.port());
        EXPECT_EQ(client.greeting().back().rfind("ERR Server Configuration Error", 0), 0u);
        EXPECT_FALSE(ran(mark)) << "the program ran";
    }
}

// A mail program that was sound at the start and is made changeable by
// others afterwards is refused when a new account would send its mail.
TEST(ToolTrust, AProgramMadeChangeableLaterIsRefusedWhenItWouldRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to the user nobody";
    TempDir tools("tools");
    ::chmod(tools.path().c_str(), 0755);
    std::string dir = tools.mkdir("bin");
    ::chmod(dir.c_str(), 0755);
    std::string mark = tools / "ran";
    std::string program = markingProgram(tools, "bin/mail", mark);
    TestDaemon daemon("anonymousUse off\nmailPath " + program + "\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    ::chmod(dir.c_str(), 0777);
    Connection c(daemon.port());
    ASSERT_EQ(c.final("setProtocol 3"), "OK ");
    EXPECT_EQ(c.final("newAccount carol carol@example.org"), "ERR Sending an eMail to carol@example.org failed.");
    EXPECT_FALSE(ran(mark)) << "the program ran";
    EXPECT_TRUE(daemon.waitForLog("The program " + program + " is not trusted: " + dir +
                                  " is writable by group or others (mode 0777)"))
        << daemon.log();
}
