// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <deque>
#include <string>

#include "core/Mutex.h"
#include "engine/writers/WriterTable.h"
#include "protocol/WriterLink.h"

// The command session's view of the writer table: the writer a thread
// holds, the client lines meant for the job on another writer (a line
// "W<n> ..." read by one job thread for the worker on writer n), and the
// medium in a writer. One object serves the process; installed at start.
class EngineWriterLink : public WriterLink {
public:
    static EngineWriterLink& instance();

    int writerOf(const Thread* thread) override;
    bool takeQueuedLine(int index, std::string& line) override;
    void queueLine(int index, const std::string& line) override;
    std::string mediumIn(int index) override;
    // Drops the lines left for writer index (at its release).
    void clearLines(int index);

private:
    Mutex lock_;
    std::deque<std::string> lines_[WriterTable::kSize] GUARDED_BY(lock_);
};
