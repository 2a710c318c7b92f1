// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/writers/WriterTable.h"

#include "core/Mutex.h"
#include "core/MutexLock.h"

namespace {

// Keeps the state of the writers and, beside it, who holds each one. Entries are used in place
// without a lock, while holders are whole structs and therefore copied in and out under
// holderLock.
WriterEntry theEntries[WriterTable::kSize];

Mutex holderLock;
WriterHolder theHolders[WriterTable::kSize] GUARDED_BY(holderLock);

bool inRange(int index) {
    return index >= 0 && index < WriterTable::kSize;
}

}  // namespace

// Unlike the holder functions this checks nothing: index must be from 0 to kSize - 1.
WriterEntry& WriterTable::entry(int index) {
    return theEntries[index];
}

int WriterTable::reservedBy(pthread_t thread) {
    for (int i = 0; i < kSize; ++i) {
        const WriterEntry& e = theEntries[i];
        if (e.state.load() != WriterEntry::FREE && pthread_equal(e.ownerThread.load(), thread)) return i;
    }
    return -1;
}

bool WriterTable::isWriting() {
    // A writer at 100 percent no longer counts, even while its state is still WRITING.
    for (const WriterEntry& e : theEntries)
        if (e.state.load() == WriterEntry::WRITING && e.percent.load() <= 99) return true;
    return false;
}

WriterHolder WriterTable::holder(int index) {
    if (!inRange(index)) return WriterHolder();
    MutexLock guard(holderLock);
    return theHolders[index];
}

void WriterTable::setHolder(int index, const WriterHolder& holder) {
    if (!inRange(index)) return;
    MutexLock guard(holderLock);
    theHolders[index] = holder;
}

void WriterTable::release(int index) {
    if (!inRange(index)) return;
    WriterEntry& e = theEntries[index];
    // Freed first, so reservedBy stops matching the entry before its owner is reset.
    e.state = WriterEntry::FREE;
    e.ownerThread = pthread_t();
    e.totalKB = 0;
    MutexLock guard(holderLock);
    theHolders[index] = WriterHolder();
}
