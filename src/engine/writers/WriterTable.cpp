// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/writers/WriterTable.h"

namespace {

WriterEntry theEntries[WriterTable::kSize];

}  // namespace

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
    for (const WriterEntry& e : theEntries)
        if (e.state.load() == WriterEntry::WRITING && e.percent.load() <= 99) return true;
    return false;
}
