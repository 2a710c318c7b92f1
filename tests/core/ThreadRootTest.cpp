// SPDX-License-Identifier: GPL-2.0-or-later
// The thread roots: whatever a thread's work throws is caught, logged and
// ends only that work, and the kinds of failure are told apart in the log.
#include <atomic>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

#include "core/Exception.h"
#include "core/Thread.h"
#include "core/ThreadRoot.h"
#include "support/LogCapture.h"
#include "support/TestClient.h"

namespace {

// A thread whose run() throws what it is given.
class Thrower : public Thread {
public:
    // The flag is held by reference and belongs to the test's loop, so the test must not leave the
    // round before the thread object is gone.
    Thrower(std::function<void()> work, std::atomic<bool>& deleted) : work_(std::move(work)), deleted_(deleted) {}
    ~Thrower() override { deleted_ = true; }
    void run() override { work_(); }

private:
    std::function<void()> work_;
    std::atomic<bool>& deleted_;
};

}  // namespace

TEST(ThreadRoot, AThreadThatThrowsEndsAloneAndIsLogged) {
    LogCapture capture;
    struct Case {
        std::function<void()> work;
        const char* line;
    };
    // One case for each kind of thrown value: a standard exception logs its what(), an Exception
    // pointer its message, and everything else a fixed text.
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, "Catched: std::bad_alloc"},
        {[] { throw new Exception("disc gone"); }, "Exception: disc gone"},
        {[] { throw 42; }, "Catched: unknown exception"},
    };
    for (const Case& c : cases) {
        std::atomic<bool> deleted{false};
        // There is no matching delete: a started thread deletes itself, even when its work throws.
        auto* thread = new Thrower(c.work, deleted);
        ASSERT_EQ(thread->start(), 0);
        // This wait also protects the flag, which goes out of scope with the round while the
        // destructor still has to write to it.
        ASSERT_TRUE(daemontest::eventually([&] { return deleted.load(); }, 60)) << c.line;
        // The log is polled on its own, so the test relies on no order between the deletion and
        // the log line.
        EXPECT_TRUE(daemontest::eventually([&] { return capture.text().find(c.line) != std::string::npos; }, 10))
            << c.line << "\n"
            << capture.text();
    }
}

TEST(ThreadRoot, FailuresAreToldApartAndCanGoOnAsExceptions) {
    EXPECT_FALSE(ThreadRoot::run([] {}).has_value());
    // An empty result means the work returned normally; for a standard exception the failure
    // carries what() and leaves its exception mark false.
    std::optional<ThreadRoot::Failure> f = ThreadRoot::run([] { throw std::runtime_error("no room"); });
    ASSERT_TRUE(f.has_value());
    EXPECT_FALSE(f->exception);
    EXPECT_EQ(f->text, "no room");
    f = ThreadRoot::run([] { throw new Exception("reservation timeout"); });
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->logLine(), "Exception: reservation timeout");

    auto* thrown = new Exception("kept");
    try {
        ThreadRoot::asException([thrown] { throw thrown; });
        ADD_FAILURE() << "nothing thrown";
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        EXPECT_EQ(e, thrown) << "an Exception passes as it is";
    }
    try {
        // Anything that is not already an Exception arrives as a new one with the same text, so
        // callers need a single catch clause, and they own what they catch.
        ThreadRoot::asException([] { throw std::bad_alloc(); });
        ADD_FAILURE() << "nothing thrown";
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        EXPECT_STREQ(e->message(), "std::bad_alloc");
    }
}
