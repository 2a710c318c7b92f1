// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../tools/rootgate/testing/ChildRun.h"
#include "../../tools/rootgate/testing/HelperTestRoot.h"

namespace {

// Runs setScheduler as a child process and checks its status, its message and the policy the
// kernel then reports for a target process. WaitingChild supplies idle targets under a chosen
// user, and the fixture's scheduler() runs the program against a temporary root and keeps the text
// in output_. The real-time test instead starts the program directly as root.
const std::string kScheduler = SPINDRAKE_BUILD_DIR "/bin/setScheduler";

// A child process that waits until it is killed, optionally under another
// user; killed and reaped when the object goes. The constructor returns once
// the child runs as that user, so a test never meets it half changed.
class WaitingChild {
public:
    WaitingChild(uid_t uid, gid_t gid) {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            // The group must change first, because after setuid() the process no longer has the
            // right to change it.
            if (uid != getuid() && (setgid(gid) != 0 || setuid(uid) != 0)) _exit(1);
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) _exit(1);
            for (;;) pause();
        }
        ::close(ready[1]);
        // The read blocks until the child reports. If the child exits early or fork() failed, no
        // write end is left open and the read returns 0 instead of hanging.
        char byte = 0;
        while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
    }
    ~WaitingChild() {
        // After a failed pipe or fork pid_ is -1, and kill(-1, SIGKILL) would hit every process
        // the user may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    std::string id() const { return std::to_string(pid_); }

private:
    pid_t pid_ = -1;
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { root_.writeSettings("daemonUser = " + root_.userName() + "\n"); }

    // Runs setScheduler in test mode as the test user.
    int scheduler(std::vector<std::string> args) {
        args.insert(args.begin(), kScheduler);
        ChildRun run(args);
        int result = root_.inTestMode(run).wait();
        output_ = run.output();
        return result;
    }

    HelperTestRoot root_;
    std::string output_;
};

TEST_F(SchedulerTest, RejectsBadArguments) {
    // A live process of the caller's own, so rows that use its id can fail only by their other
    // arguments.
    WaitingChild child(root_.uid(), root_.gid());
    const std::string pid = child.id();
    // Priorities end at 97 for RR: 98 is refused here and 97 is accepted in the last test. OTHER
    // takes 0 but not 5, and process ids must be plain positive digits that fit.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {pid},
        {pid, "RR"},
        {pid, "RR", "10", "extra"},
        {"abc", "RR", "10"},
        {"0", "RR", "10"},
        {"-5", "RR", "10"},
        {"+5", "RR", "10"},
        {pid + "x", "RR", "10"},
        {" " + pid, "RR", "10"},
        {"99999999999999999999", "RR", "10"},
        {pid, "XX", "10"},
        {pid, "rr", "10"},
        {pid, "", "10"},
        {pid, "RR", "0"},
        {pid, "RR", "100"},
        {pid, "RR", "98"},
        {pid, "FIFO", "99"},
        {pid, "RR", "abc"},
        {pid, "RR", "9.5"},
        {pid, "FIFO", "-1"},
        {pid, "OTHER", "5"},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(2, scheduler(args));
        EXPECT_NE(std::string::npos, output_.find("setScheduler: ")) << output_;
    }
}

TEST_F(SchedulerTest, FailsForMissingAndForeignProcessesAndCallers) {
    // The largest signed 32-bit number is well formed but above Linux's process id limit, so the
    // result is 1 and not 2.
    EXPECT_EQ(1, scheduler({"2147483647", "OTHER", "0"}));
    EXPECT_NE(std::string::npos, output_.find("no process 2147483647")) << output_;

    // Process 1 exists but is not the test user's, hence 3.
    EXPECT_EQ(3, scheduler({"1", "OTHER", "0"}));
    EXPECT_NE(std::string::npos, output_.find("does not belong to user id")) << output_;

    WaitingChild child(root_.uid(), root_.gid());
    root_.writeSettings("daemonUser = root\n");
    EXPECT_EQ(3, scheduler({child.id(), "OTHER", "0"}));
    EXPECT_NE(std::string::npos, output_.find("may not use this program")) << output_;
}

TEST_F(SchedulerTest, ChangesAProcessOfTheCaller) {
    WaitingChild child(root_.uid(), root_.gid());
    // BATCH needs no special rights for one's own process, so this works without root.
    EXPECT_EQ(0, scheduler({child.id(), "BATCH", "0"})) << output_;
    EXPECT_EQ(SCHED_BATCH, sched_getscheduler(child.pid()));
    EXPECT_EQ("process " + child.id() + " scheduled BATCH 0\n", output_);
}

TEST_F(SchedulerTest, SetsRoundRobinWhenRunByRoot) {
    if (getuid() != 0) GTEST_SKIP() << "real-time scheduling needs root";
    // Containers may deny real-time scheduling even to root. A separate process tries it first, so
    // the child under test still starts with its default policy.
    WaitingChild probe(0, 0);
    struct sched_param param = {};
    param.sched_priority = 1;
    if (sched_setscheduler(probe.pid(), SCHED_RR, &param) != 0)
        GTEST_SKIP() << "real-time scheduling is not allowed here";

    WaitingChild child(0, 0);
    ChildRun run({kScheduler, child.id(), "RR", "97"});
    EXPECT_EQ(0, run.wait()) << run.output();
    EXPECT_EQ(SCHED_RR, sched_getscheduler(child.pid()));
    // This overwrites the 1 used for the probe, so the 97 below is the kernel's value.
    ASSERT_EQ(0, sched_getparam(child.pid(), &param));
    EXPECT_EQ(97, param.sched_priority);
}

}  // namespace
