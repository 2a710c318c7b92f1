// SPDX-License-Identifier: GPL-2.0-or-later
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "core/Exception.h"
#include "core/GuessBackOff.h"
#include "support/LogCapture.h"
#include "support/ThrownMessage.h"

namespace {

using Clock = GuessBackOff::Clock;
using std::chrono::seconds;

// A clock the test moves by hand (read from the back-off's callers' threads).
struct HandClock {
    std::atomic<Clock::rep> ticks{0};
    Clock::time_point now() const { return Clock::time_point(Clock::duration(ticks.load())); }
    void advance(Clock::duration by) { ticks += by.count(); }
};

}  // namespace

// Five failures are free; then each failure makes the peer wait 4, 8, 16,
// 32 and at most 60 seconds; an attempt during the wait is refused with a
// text that says how long, and other peers are not touched.
TEST(GuessBackOff, DoublesFromTheFourthAttemptUpToItsCap) {
    LogCapture log(1);
    HandClock clock;
    GuessBackOff backOff([&] { return clock.now(); });
    for (int i = 0; i < GuessBackOff::kFreeFailures - 1; ++i) {
        backOff.failed("10.0.0.1");
        EXPECT_EQ(backOff.secondsToWait("10.0.0.1"), 0) << i;
    }
    int expected[] = {4, 8, 16, 32, 60, 60};
    for (int wait : expected) {
        backOff.failed("10.0.0.1");
        EXPECT_EQ(backOff.secondsToWait("10.0.0.1"), wait);
        EXPECT_EQ(backOff.secondsToWait("10.0.0.2"), 0);
        clock.advance(seconds(1));
        EXPECT_EQ(thrownMessage([&] { backOff.check("10.0.0.1"); }),
                  "Too many failed logins from your address; wait " + std::to_string(wait - 1) +
                      " seconds and try again");
        clock.advance(std::chrono::milliseconds(wait * 1000 - 1500));
        EXPECT_EQ(backOff.secondsToWait("10.0.0.1"), 1) << "rounded up";
        clock.advance(std::chrono::milliseconds(500));
        EXPECT_EQ(backOff.secondsToWait("10.0.0.1"), 0);
        backOff.check("10.0.0.1");
    }
    std::string text = log.text();
    size_t first = text.find("GuessBackOff: 5 failed logins from 10.0.0.1");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("GuessBackOff", first + 1), std::string::npos) << "logged once: " << text;
}

// A peer's failures are forgotten a quarter of an hour after its last one
// (and then logged again when it is made to wait again), not before.
TEST(GuessBackOff, FailuresAreForgottenAfterAQuietQuarterOfAnHour) {
    LogCapture log(1);
    HandClock clock;
    GuessBackOff backOff([&] { return clock.now(); });
    for (int i = 0; i < GuessBackOff::kFreeFailures; ++i) backOff.failed("::1");
    clock.advance(GuessBackOff::kForgetAfter - seconds(1));
    backOff.failed("::1");
    EXPECT_EQ(backOff.secondsToWait("::1"), 8) << "the count survives a shorter pause";
    clock.advance(GuessBackOff::kForgetAfter);
    EXPECT_EQ(backOff.secondsToWait("::1"), 0);
    for (int i = 0; i < GuessBackOff::kFreeFailures - 1; ++i) backOff.failed("::1");
    EXPECT_EQ(backOff.secondsToWait("::1"), 0) << "counted from the start again";
    backOff.failed("::1");
    EXPECT_EQ(backOff.secondsToWait("::1"), 4);
    // (the log folds the same line twice in a row into a count)
    log.log().log(1, "between");
    std::string text = log.text();
    size_t first = text.find("GuessBackOff: 5 failed logins from ::1");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("repeated 1 times", first), std::string::npos) << text;
}

// Beyond its limit of peers the one with the oldest failure goes.
TEST(GuessBackOff, KeepsABoundedNumberOfPeers) {
    HandClock clock;
    GuessBackOff backOff([&] { return clock.now(); });
    for (int i = 0; i < GuessBackOff::kFreeFailures; ++i) backOff.failed("first");
    for (size_t i = 0; i < GuessBackOff::kMaxPeers; ++i) {
        clock.advance(std::chrono::milliseconds(1));
        backOff.failed("peer" + std::to_string(i));
    }
    EXPECT_EQ(backOff.secondsToWait("first"), 0);
    for (int i = 1; i < GuessBackOff::kFreeFailures; ++i) backOff.failed("peer0");
    EXPECT_EQ(backOff.secondsToWait("peer0"), 4);
}

// Threads that fail and ask at once for the same peers count every failure
// (run under TSan as well).
TEST(GuessBackOff, CountsEveryFailureOfManyThreads) {
    LogCapture log(1);
    HandClock clock;
    GuessBackOff backOff([&] { return clock.now(); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                backOff.failed(t % 2 == 0 ? "even" : "odd");
                backOff.secondsToWait(t % 2 == 0 ? "odd" : "even");
                if (i % 10 == 0) clock.advance(std::chrono::milliseconds(1));
            }
        });
    for (std::thread& thread : threads) thread.join();
    // 200 failures each: long past the cap, and the wait is the cap's.
    EXPECT_GE(backOff.secondsToWait("even"), 59);
    EXPECT_GE(backOff.secondsToWait("odd"), 59);
    std::string text = log.text();
    EXPECT_EQ(text.find("from even"), text.rfind("from even")) << text;
}
