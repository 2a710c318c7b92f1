// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "config/ProgramTrust.h"
#include "support/TempDir.h"

// Which programs the daemon may run: nobody but root may have put them in
// place or may change them, along the whole way, links followed.
TEST(ProgramTrust, OwnersAndModesAlongTheWay) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to the user nobody";
    // This directory lies on the way to each path below it, so it gets mode 0755 too. If group or
    // others could write to it, that would be a problem of its own in the cases meant to pass.
    TempDir root("trust");
    ::chmod(root.path().c_str(), 0755);
    // The mode is set with chmod after the file is written because the umask does not touch chmod;
    // under a umask of 022 a file created with 0775 would end up as 0755 and no longer be writable
    // by the group.
    auto program = [&](const std::string& name, mode_t mode, uid_t owner) {
        root.write(name, "#!/bin/sh\n");
        ::chmod((root / name).c_str(), mode);
        EXPECT_EQ(::chown((root / name).c_str(), owner, 0), 0);
        return root / name;
    };
    auto dir = [&](const std::string& name, mode_t mode, uid_t owner) {
        root.mkdir(name);
        ::chmod((root / name).c_str(), mode);
        EXPECT_EQ(::chown((root / name).c_str(), owner, 0), 0);
        return root / name;
    };
    dir("sound", 0755, 0);
    dir("open", 0777, 0);
    dir("sticky", 01777, 0);
    dir("foreign", 0755, 65534);
    std::string good = program("sound/tool", 0755, 0);
    program("sound/nobodys", 0755, 65534);
    program("sound/writable", 0775, 0);
    program("open/tool", 0755, 0);
    program("sticky/tool", 0755, 0);
    program("foreign/tool", 0755, 0);
    ASSERT_EQ(::symlink(good.c_str(), (root / "sound/link").c_str()), 0);
    // A relative target is resolved from the directory holding the link, so the way runs through
    // sound, then "..", then open, and open is the element reported.
    ASSERT_EQ(::symlink("../open/tool", (root / "sound/relative-link").c_str()), 0);
    ASSERT_EQ(::symlink(good.c_str(), (root / "open/link").c_str()), 0);

    // An empty problem means that the program may run. Otherwise the text names the element at
    // fault, which need not be the path asked for: open/link points to the good tool, but the link
    // itself lies in a directory that anybody may change.
    struct Case {
        std::string path;
        std::string problem;
    } cases[] = {
        {good, ""},
        {root / "sound/link", ""},
        {root / "sticky/tool", ""},    // nobody else may replace root's entry
        {root / "sound/missing", ""},  // nobody could put one there
        {"/bin/sh", ""},
        {root / "sound/nobodys", root / "sound/nobodys does not belong to root"},
        {root / "sound/writable", root / "sound/writable is writable by group or others (mode 0775)"},
        {root / "open/tool", root / "open is writable by group or others (mode 0777)"},
        {root / "open/missing", root / "open is writable by group or others (mode 0777)"},
        {root / "foreign/tool", root / "foreign does not belong to root"},
        {root / "sound/relative-link", root / "open is writable by group or others (mode 0777)"},
        {root / "open/link", root / "open is writable by group or others (mode 0777)"},
        {root / "sound", root / "sound is not a regular file"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgramTrust::problem(c.path), c.problem) << c.path;

    // a relative name is examined from the current directory down
    char cwd[4096];
    // The current directory belongs to the whole process, so it is saved here and restored at the
    // end for the tests that follow.
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir((root / "open").c_str()), 0);
    EXPECT_EQ(ProgramTrust::problem("tool"), root / "open is writable by group or others (mode 0777)");
    // The same file passes by its absolute path. Here the way starts in open, and leaving it again
    // through ".." does not take it out of the examination.
    EXPECT_EQ(ProgramTrust::problem("../sound/tool"), root / "open is writable by group or others (mode 0777)");
    ASSERT_EQ(::chdir(cwd), 0);
}
