// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/writers/EngineWriterLink.h"

#include <pthread.h>

#include "config/MediumTable.h"
#include "core/MutexLock.h"
#include "core/Thread.h"

EngineWriterLink& EngineWriterLink::instance() {
    static EngineWriterLink link;
    return link;
}

int EngineWriterLink::writerOf(const Thread* thread) {
    return WriterTable::reservedBy(thread != nullptr ? thread->getId() : ::pthread_self());
}

bool EngineWriterLink::takeQueuedLine(int index, std::string& line) {
    if (index < 0 || index >= WriterTable::kSize) return false;
    MutexLock guard(lock_);
    if (lines_[index].empty()) return false;
    line = lines_[index].front();
    lines_[index].pop_front();
    return true;
}

void EngineWriterLink::queueLine(int index, const std::string& line) {
    if (index < 0 || index >= WriterTable::kSize) return;
    MutexLock guard(lock_);
    // a client that names a writer nobody serves must not fill the memory
    if (lines_[index].size() < 100) lines_[index].push_back(line);
}

std::string EngineWriterLink::mediumIn(int index) {
    if (index < 0 || index >= WriterTable::kSize) return "";
    // The identification spells a medium as its configuration key
    // ("DVD+R_DL"); the job's medium is the clients' name the queues know.
    std::string found = WriterTable::entry(index).medium.typeName.str();
    const MediumTable::Row* row = MediumTable::find(found);
    return row != nullptr ? row->name : found;
}

void EngineWriterLink::clearLines(int index) {
    if (index < 0 || index >= WriterTable::kSize) return;
    MutexLock guard(lock_);
    lines_[index].clear();
}
