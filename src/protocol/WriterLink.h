// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class Thread;

// What the command session needs to know of the writer table, which the
// burning engine keeps: the writer a job thread holds, the lines queued for
// the job on a writer, and the medium in a writer. The engine installs its
// implementation with Server::setWriterLink.
class WriterLink {
public:
    virtual ~WriterLink() = default;
    // Index of the writer entry held by thread, or -1.
    virtual int writerOf(const Thread* thread) = 0;
    // Takes the line queued for the job on writer index; false when none.
    virtual bool takeQueuedLine(int index, std::string& line) = 0;
    // Queues line for the job on writer index.
    virtual void queueLine(int index, const std::string& line) = 0;
    // The medium now in writer index.
    virtual std::string mediumIn(int index) = 0;
};
