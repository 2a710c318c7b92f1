// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <ctime>
#include <pthread.h>

#include "engine/steps/MediumInfo.h"

// One writer of the writer table: what it does and how far it got, and the
// medium in it (who holds it is kept by the table, WriterTable::holder).
// The fields that other threads read while the holder writes them (status
// pages, the spool store's wait while a disc is written, the lookup of a
// thread's own writer) are atomic; the medium record belongs to the
// holding thread.
struct WriterEntry {
    enum State { FREE, RESERVED, BLANKING, CREATING_IMAGE, WRITING, FIXATING, VERIFYING, READING };
    // The state's name: "free", "reserved", "blanking", "creating image",
    // "writing", "fixating", "verifying", "reading", or "" for another.
    static const char* stateName(int state) {
        static const char* const kNames[] = {"free",    "reserved", "blanking",  "creating image",
                                             "writing", "fixating", "verifying", "reading"};
        return state >= FREE && state <= READING ? kNames[state] : "";
    }

    std::atomic<int> fifoPercent{100};
    std::atomic<pthread_t> ownerThread{0};
    std::atomic<int> state{FREE};
    std::atomic<int> percent{0};
    std::atomic<time_t> deadline{0};
    std::atomic<unsigned char> burnFreeCapable{1};
    MediumInfo medium;
    std::atomic<time_t> writeStarted{0};
    // What the write under way puts on the disc, in KiB (0 unknown), for
    // the status pages' MB written of total.
    std::atomic<long long> totalKB{0};
};
