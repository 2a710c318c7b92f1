// SPDX-License-Identifier: GPL-2.0-or-later
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "web/api/ApiLogins.h"

namespace {

// The function from fn() reads this object through its pointer, so the clock has to outlive the
// ApiLogins that uses it and must not be moved. The tests declare it first, and it is therefore
// destroyed last.
struct FakeClock {
    ApiLogins::Clock::time_point now{};
    std::function<ApiLogins::Clock::time_point()> fn() {
        return [this] { return now; };
    }
};

}  // namespace

TEST(ApiLogins, KeysAndTokensAreRandomAndALoginEndsWithItsLifetime) {
    FakeClock clock;
    ApiLogins logins(clock.fn());
    ApiLogins::Login a = logins.open("alice", "127.0.0.1");
    ApiLogins::Login b = logins.open("", "127.0.0.2");
    // The set drops duplicates, so a size of 4 proves that the two keys and two tokens all differ.
    std::set<std::string> texts{a.key, a.token, b.key, b.token};
    EXPECT_EQ(texts.size(), 4u);
    // Each random byte is written as two hexadecimal digits.
    EXPECT_EQ(a.key.size(), 2 * ApiLogins::kRandomBytes);
    EXPECT_EQ(a.key.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_FALSE(a.anonymous());
    EXPECT_TRUE(b.anonymous());

    ApiLogins::Login found;
    ASSERT_TRUE(logins.find(a.key, found));
    EXPECT_EQ(found.user, "alice");
    EXPECT_EQ(found.peer, "127.0.0.1");
    EXPECT_TRUE(ApiLogins::tokenMatches(found, a.token));
    EXPECT_FALSE(ApiLogins::tokenMatches(found, b.token));
    EXPECT_FALSE(ApiLogins::tokenMatches(found, ""));
    EXPECT_FALSE(ApiLogins::tokenMatches(found, a.token.substr(1)));
    EXPECT_FALSE(logins.find(a.token, found)) << "a token is no key";

    // One second before the end of its lifetime the login is still found. That lookup does not
    // renew it: one second later, at exactly kLifetime, it is gone.
    clock.now += ApiLogins::kLifetime - std::chrono::seconds(1);
    EXPECT_TRUE(logins.find(a.key, found));
    clock.now += std::chrono::seconds(1);
    EXPECT_FALSE(logins.find(a.key, found));
    logins.close(b.key);
    EXPECT_FALSE(logins.find(b.key, found));
}

TEST(ApiLogins, BeyondTheLimitTheOldestLoginIsDropped) {
    FakeClock clock;
    ApiLogins logins(clock.fn());
    ApiLogins::Login first = logins.open("u", "p");
    // The second between the two makes the first login the only oldest one, so it is clear which
    // has to go.
    clock.now += std::chrono::seconds(1);
    ApiLogins::Login second = logins.open("u", "p");
    // Two logins are open already, so starting at 2 fills the table to exactly kMaxLogins. The
    // first is still there at that point; the next open() drops it and leaves the second alone.
    for (size_t i = 2; i < ApiLogins::kMaxLogins; ++i) logins.open("u", "p");
    ApiLogins::Login found;
    EXPECT_TRUE(logins.find(first.key, found));
    logins.open("u", "p");
    EXPECT_FALSE(logins.find(first.key, found));
    EXPECT_TRUE(logins.find(second.key, found));
}

// Connection threads log in, look up and log out at once (a TSan build
// checks the table's lock).
TEST(ApiLogins, ManyThreadsAtOnce) {
    ApiLogins logins;
    std::vector<std::thread> threads;
    // Atomic because all eight threads count in it.
    std::atomic<int> found{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&logins, &found] {
            for (int i = 0; i < 200; ++i) {
                ApiLogins::Login login = logins.open("u", "p"), seen;
                // Each thread looks up the login it has just opened and closes it before the next
                // round, so every one of the 8 * 200 rounds has to succeed.
                if (logins.find(login.key, seen) && ApiLogins::tokenMatches(seen, login.token)) ++found;
                logins.close(login.key);
            }
        });
    // The threads use logins and found by reference, so they must have ended before the count is
    // read and both objects go away.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(found.load(), 8 * 200);
}
