// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/ServiceWait.h"

#include <string>
#include <unistd.h>

#include "core/Log.h"
#include "spool/Queue.h"

int waitForService(Queue& queue, int maxRank, int item, const ServiceWait& client) {
    log(2, "Server::waitForService " + std::to_string(maxRank));
    int rank = queue.rank(item);
    // One above the real rank, so the first pass already announces the position. With maxRank 0
    // and rank 3 the client is told 3, then 2 once the item moves up.
    int lastShown = rank + 1;
    bool cancelled = false;
    while (rank > maxRank) {
        if (rank < lastShown) {
            log(3, "Server::waitForService until " + std::to_string(maxRank + 1) + " now " + std::to_string(rank + 1));
            if (client.rank) client.rank(rank - maxRank);
        }
        if (client.isOffline && client.isOffline()) {
            ::sleep(1);
        } else {
            if (client.writerStatus) client.writerStatus();
            // waitForCancel paces the loop as well; without it the sleep keeps the queue from
            // being polled without pause.
            if (client.waitForCancel)
                cancelled = client.waitForCancel();
            else
                ::sleep(1);
        }
        lastShown = rank;
        rank = queue.rank(item);
        // A cancel wins even when the fresh rank would already end the wait.
        if (cancelled) break;
    }
    if (cancelled) {
        log(2, "Server::waitForService cancelled");
        return 1;
    }
    log(2, "Server::waitForService " + std::to_string(rank) + " <= " + std::to_string(maxRank));
    return 0;
}
