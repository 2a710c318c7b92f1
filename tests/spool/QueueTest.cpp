// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "spool/Queue.h"
#include "spool/ServiceWait.h"
#include "spool/SpoolTestSupport.h"

using spooltest::thrownMessage;

namespace {

TEST(QueueTest, ServesInOrderOfArrival) {
    Queue queue;
    for (int item : {7, 3, 9}) queue.add(item);
    EXPECT_EQ(0, queue.rank(7));
    EXPECT_EQ(2, queue.rank(9));
    EXPECT_EQ(Queue::kAbsent, queue.rank(4));
    // The ranks in a full queue go from 0 to 999, so 1000 can never be the rank of a waiting job.
    EXPECT_EQ(1000, Queue::kAbsent);
    queue.remove(3);
    EXPECT_EQ(1, queue.rank(9));
    queue.remove(7);
    EXPECT_EQ(0, queue.rank(9));
}

TEST(QueueTest, HoldsAThousandWaitingJobs) {
    Queue queue;
    for (int i = 0; i < Queue::kCapacity; ++i) queue.add(i);
    // The add that exceeds the capacity throws, and the jobs already waiting keep their ranks.
    EXPECT_EQ("too many users at the same time", thrownMessage([&] { queue.add(1000); }));
    EXPECT_EQ(999, queue.rank(999));
}

TEST(QueueTest, WaitAnnouncesThePositionWhenItImproves) {
    // Third in line for one place: "rank 2", then "rank 1", then served.
    Queue queue;
    for (int item : {1, 2, 3}) queue.add(item);
    std::vector<std::string> hints;
    int polls = 0;
    ServiceWait client;
    client.rank = [&](int places) { hints.push_back("rank " + std::to_string(places)); };
    client.writerStatus = [&] {};
    // Poll 2 removes job 1 and poll 4 removes job 2, so job 3 moves from rank 2 to 1 to 0. Polls 1
    // and 3 change nothing, and the hints show that an unchanged rank is not announced again.
    client.waitForCancel = [&] {
        // the jobs ahead finish one after the other, each after two polls
        if (++polls % 2 == 0) queue.remove(polls / 2);
        return false;
    };
    EXPECT_EQ(0, waitForService(queue, 0, 3, client));
    EXPECT_EQ((std::vector<std::string>{"rank 2", "rank 1"}), hints);
    EXPECT_EQ(4, polls);

    // Already served: no hint at all.
    hints.clear();
    EXPECT_EQ(0, waitForService(queue, 0, 3, client));
    EXPECT_TRUE(hints.empty());
}

TEST(QueueTest, CancelEndsTheWait) {
    Queue queue;
    for (int item : {1, 2}) queue.add(item);
    int polls = 0;
    ServiceWait client;
    // The third poll answers true, which ends the wait with a result other than 0. The other
    // callbacks are left unset, and the wait must cope with that.
    client.waitForCancel = [&] { return ++polls == 3; };
    EXPECT_NE(0, waitForService(queue, 0, 2, client));
    EXPECT_EQ(3, polls);
    // A cancelled wait leaves the job in the queue, so removing it is up to the caller.
    EXPECT_EQ(1, queue.rank(2));
}

}  // namespace
