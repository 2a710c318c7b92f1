// SPDX-License-Identifier: GPL-2.0-or-later
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/FileAccess.h"
#include "support/Reap.h"
#include "support/TempDir.h"

// Whether a local file may be opened for another user, judged by the bits
// and owners of the file and of the directories on its way.
TEST(FileAccess, OpenReadableByJudgesTheFileAndTheDirectoriesOnItsWay) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to the user nobody";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    TempDir top("readable");
    ::chmod(top.path().c_str(), 0755);
    auto file = [&](const std::string& name, mode_t mode, uid_t uid = 0, gid_t gid = 0) {
        top.write(name, "bytes");
        ::chmod((top / name).c_str(), mode);
        if (::chown((top / name).c_str(), uid, gid) != 0) ADD_FAILURE() << name;
    };
    file("open", 0644);
    file("root-only", 0600);
    file("own", 0600, nobody, nogroup);
    file("group", 0640, 0, nogroup);
    file("not-for-owner", 0066, nobody, 0);
    top.mkdir("closed");  // 0700
    file("closed/inside", 0644);
    ::symlink((top / "open").c_str(), (top / "link").c_str());
    ::mkfifo((top / "fifo").c_str(), 0666);

    struct Case {
        std::string path;
        uid_t uid;
        bool readable;
    } cases[] = {
        {top / "open", nobody, true},
        {top / "root-only", nobody, false},
        {top / "root-only", 0, true},
        {top / "own", nobody, true},
        {top / "group", nobody, true},
        {top / "group", 1, false},
        {top / "not-for-owner", nobody, false},
        {top / "closed/inside", nobody, false},
        {top / "link", nobody, false},  // resolved paths only: a link is never followed
        {top / "fifo", nobody, false},
        {top / "missing", nobody, false},
        {top / "../" + top.path().substr(5) + "/open", nobody, false},
        {"open", nobody, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileAccess::openReadableBy(c.path, c.uid).valid(), c.readable) << c.path << " for " << c.uid;
}

// The shortcut links a file only when the daemon user can read it too: the
// judgement opens the file with the daemon's own rights. Run as a daemon
// user (uid 1) in a child, a file the peer nobody may read but that user
// may not is not opened, and the one both may read is.
TEST(FileAccess, OpenReadableByNeedsTheDaemonUsersRightsToo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
    const uid_t nobody = 65534;
    const uid_t daemonUser = 1;
    TempDir top("daemon-rights");
    ::chmod(top.path().c_str(), 0755);
    struct Case {
        const char* name;
        mode_t mode;
        bool readable;
    } cases[] = {{"both", 0644, true}, {"peer-only", 0600, false}};
    for (const Case& c : cases) {
        top.write(c.name, "bytes");
        ::chmod((top / c.name).c_str(), c.mode);
        ASSERT_EQ(::chown((top / c.name).c_str(), nobody, 65534), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(daemonUser, daemonUser, daemonUser) != 0 ||
                ::setresuid(daemonUser, daemonUser, daemonUser) != 0)
                ::_exit(3);
            ::_exit(FileAccess::openReadableBy(top / c.name, nobody).valid() ? 0 : 1);
        }
        int status = testwait::reapWithin(child, 60);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.readable ? 0 : 1) << c.name;
    }
}
