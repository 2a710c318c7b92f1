// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <pthread.h>

#include "engine/writers/WriterEntry.h"
#include "engine/writers/WriterHolder.h"

// The process-wide table of the writers: entry i belongs to device record i
// of the configuration (writer number i + 1 in messages). It exists from
// program start to the end; entries are written by the thread that holds
// the writer and read without a lock. The holders' facts are copies taken
// at the reservation, under the table's holder lock, and cleared with it
// at the release.
class WriterTable {
public:
    static constexpr int kSize = 20;

    static WriterEntry& entry(int index);
    // Index of the entry that is not free and was reserved by thread, or -1.
    static int reservedBy(pthread_t thread);
    // True while some writer is writing (state writing, progress 99 or less).
    static bool isWriting();

    // Who holds writer index (empty when none or index is out of range).
    static WriterHolder holder(int index);
    static void setHolder(int index, const WriterHolder& holder);
    // Sets entry index free and forgets its holder.
    static void release(int index);
};
