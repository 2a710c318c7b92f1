// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>

class Queue;

// What a job waiting in a queue needs of its client: the command session
// provides these over its reply operations and its waiting-job filter, a
// writer job over its conversation. Any of them may be left empty.
struct ServiceWait {
    // Tells the position in the queue: places ahead of the waiting job.
    std::function<void(int places)> rank;
    // True while the client went offline (nothing is read or sent then).
    std::function<bool()> isOffline;
    // Sends the writer status listing.
    std::function<void()> writerStatus;
    // Waits up to one second for a line from the client and hands it to the
    // waiting-job filter; true when the client cancelled.
    std::function<bool()> waitForCancel;
};

// Blocks until item's rank in queue is maxRank or less, announcing the
// position ("rank N", N places to go) when the wait starts and whenever it
// improves. Returns non-zero when the client cancelled.
int waitForService(Queue& queue, int maxRank, int item, const ServiceWait& client);
