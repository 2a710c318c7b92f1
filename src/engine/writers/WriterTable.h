// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <pthread.h>

#include "engine/writers/WriterEntry.h"

// The process-wide table of the writers: entry i belongs to device record i
// of the configuration (writer number i + 1 in messages). It exists from
// program start to the end; entries are written by the thread that holds
// the writer and read without a lock.
class WriterTable {
public:
    static constexpr int kSize = 20;

    static WriterEntry& entry(int index);
    // Index of the entry that is not free and was reserved by thread, or -1.
    static int reservedBy(pthread_t thread);
    // True while some writer is writing (state writing, progress 99 or less).
    static bool isWriting();
};
