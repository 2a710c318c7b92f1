// SPDX-License-Identifier: GPL-2.0-or-later
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

#include "core/PerKeyLock.h"

// Holders of one key take turns; a hold of another key does not wait for
// them (run under TSan as well).
TEST(PerKeyLock, OneHolderPerKeyAnyNumberOfKeys) {
    PerKeyLock lock;
    std::atomic<int> inside[2] = {{0}, {0}};
    // inside counts the present holders of a key, most the highest count ever seen.
    std::atomic<int> most[2] = {{0}, {0}};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            int k = t % 2;
            for (int i = 0; i < 50; ++i) {
                PerKeyLock::Hold hold(lock, k == 0 ? "10.0.0.1" : "10.0.0.2");
                int now = ++inside[k];
                int seen = most[k].load();
                // A failed exchange loads the current maximum into seen, so the loop ends once it
                // is stored or another thread has recorded at least as much.
                while (now > seen && !most[k].compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                // This must come before hold is destroyed at the end of the loop body; otherwise
                // the next holder could count 2.
                --inside[k];
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(most[0].load(), 1);
    EXPECT_EQ(most[1].load(), 1);

    auto first = std::make_unique<PerKeyLock::Hold>(lock, "a");
    auto other = std::async(std::launch::async, [&] { PerKeyLock::Hold second(lock, "b"); });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "another key does not wait";
    std::atomic<bool> held{false};
    auto same = std::async(std::launch::async, [&] {
        PerKeyLock::Hold again(lock, "a");
        held = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(held.load()) << "the same key waits";
    // Without this release the future same would block in its destructor for ever, as its thread
    // waits for "a" and first is destroyed after it.
    first.reset();
    EXPECT_EQ(same.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "and gets its turn";
    EXPECT_TRUE(held.load());
}
