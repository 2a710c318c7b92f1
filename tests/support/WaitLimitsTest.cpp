// SPDX-License-Identifier: GPL-2.0-or-later
// The waits of the tests end: a tool that never ends (nor closes its
// output) is killed after the limit and the test sees its signal, instead
// of the run hanging until ctest's time-out.
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Child.h"
#include "support/Reap.h"
#include "tools/SimToolRunner.h"

TEST(WaitLimits, AToolThatNeverEndsIsKilledAfterTheLimit) {
    const std::vector<std::string> hung = {"/bin/sleep", "600"};

    simtest::Result run = simtest::run(hung, {}, 1);
    EXPECT_EQ(run.status, 128 + SIGKILL);
    EXPECT_TRUE(run.has("<no end of output within 1 s>")) << run.output;

    Child child(hung);
    EXPECT_EQ(child.wait(1), 1000 + SIGKILL);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = testwait::reapWithin(pid, 1);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(WaitLimits, AnEndingToolIsWaitedFor) {
    simtest::Result run = simtest::run({"/bin/sh", "-c", "echo done; exit 3"}, {}, 60);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.output, "done\n");
}
