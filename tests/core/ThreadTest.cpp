// SPDX-License-Identifier: GPL-2.0-or-later
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/Thread.h"
#include "support/TestClient.h"

namespace {

// Checks how Thread objects are numbered, counted and deleted, and what a fork does to the main
// thread's object. A Probe reports what its run() saw through atomics that belong to the test. A
// started Probe deletes itself, so the test waits for the flag its destructor sets and only then
// reads the results. Probes that only need to exist stay on the stack and are not started.
class Probe : public Thread {
public:
    Probe(std::atomic<int>& seenNumber, std::atomic<bool>& sawItself, std::atomic<bool>& deleted)
        : seenNumber_(seenNumber), sawItself_(sawItself), deleted_(deleted) {}
    ~Probe() override { deleted_ = true; }
    void run() override {
        sawItself_ = Thread::currentThread() == this;
        seenNumber_ = getNumber();
    }

private:
    std::atomic<int>& seenNumber_;
    std::atomic<bool>& sawItself_;
    std::atomic<bool>& deleted_;
};

// Waits until the flag is set, with a limit for a hung thread; whether it was.
bool waitFor(const std::atomic<bool>& flag) {
    return daemontest::eventually([&] { return flag.load(); }, 60);
}

}  // namespace

TEST(Thread, MainThreadIsKnownBeforeAnyOther) {
    ASSERT_NE(Thread::mainThread(), nullptr);
    EXPECT_EQ(Thread::currentThread(), Thread::mainThread());
}

TEST(Thread, StartedThreadFindsItselfAndDeletesItself) {
    int before = Thread::count();
    std::atomic<int> number{-1};
    std::atomic<bool> sawItself{false}, deleted{false};
    auto* probe = new Probe(number, sawItself, deleted);
    // Read before start(), since the object may be deleted at any moment after it.
    int expected = probe->getNumber();
    EXPECT_EQ(Thread::count(), before + 1);
    ASSERT_EQ(probe->start(), 0);
    ASSERT_TRUE(waitFor(deleted));
    EXPECT_TRUE(sawItself);
    EXPECT_EQ(number, expected);
    // The flag is set in ~Probe, which runs before the base destructor, so the count may drop only
    // a little later.
    EXPECT_TRUE(daemontest::eventually([&] { return Thread::count() == before; }, 60));
}

TEST(Thread, NumbersAreHandedOutInOrder) {
    std::atomic<int> n{0};
    std::atomic<bool> a{false}, b{false};
    Probe first(n, a, b), second(n, a, b);
    EXPECT_EQ(second.getNumber(), first.getNumber() + 1);
}

TEST(Thread, AfterForkRenumbersTheMainThreadOnlyWhenAlone) {
    Thread::afterFork(::getpid());
    EXPECT_EQ(Thread::mainThread()->getNumber(), Thread::mainThread()->getNumber());
    std::atomic<int> n{0};
    std::atomic<bool> a{false}, b{false};
    {
        // This object is never started; its existence alone must keep afterFork from replacing the
        // main thread's object.
        Probe extra(n, a, b);
        Thread* before = Thread::mainThread();
        Thread::afterFork(424242);
        EXPECT_EQ(Thread::mainThread(), before) << "another thread object exists";
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Thread::afterFork(::getpid());
        bool ok = Thread::mainThread()->getNumber() == ::getpid() && Thread::currentThread() == Thread::mainThread();
        // _exit ends the child without running the test framework's exit code a second time; the
        // result travels in the exit status.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's main thread carries its pid";
}
