// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobs/JobStep.h"

#include <ctime>
#include <pthread.h>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/Process.h"
#include "engine/commands/ServerPro.h"
#include "engine/writers/WriterTable.h"

// Ties one step of a job to the connection's server, the current configuration and a writer-table
// entry. This constructor finds the entry by the calling thread, so it has to run on the thread
// that holds the writer; the other takes an index, and a negative one leaves entry_ null. entry,
// medium and beginWriting dereference that pointer, so a step without a writer must not use them.
JobStep::JobStep(ServerPro& server) : JobStep(server, myWriter()) {}

JobStep::JobStep(ServerPro& server, int writerIndex)
    : server_(server),
      config_(Config::current()),
      index_(writerIndex),
      entry_(writerIndex >= 0 ? &WriterTable::entry(writerIndex) : nullptr) {}

int JobStep::myWriter() {
    int index = WriterTable::reservedBy(::pthread_self());
    if (index < 0) throw new Exception("Internal error: Has no writer");
    return index;
}

void JobStep::tell(const JobEvent& event) const {
    conversation().tell(event);
}

JobConversation& JobStep::conversation() const {
    return server_.conversation();
}

MediumInfo& JobStep::medium() const {
    return entry_->medium;
}

const DeviceRecord& JobStep::device() const {
    return config_.device(index_);
}

int JobStep::deviceInt(const char* key) const {
    return config_.deviceInt(index_, key);
}

void JobStep::copyOutput(Process& process) const {
    process.setOutputCopy(server_.toolLogName().c_str());
}

void JobStep::passLinkedFiles(Process& process) const {
    for (int fd : server_.job().linkedFiles()) process.keepOpen(fd);
}

void JobStep::beginWriting(int state) {
    entry().fifoPercent = 100;
    entry().percent = 0;
    entry().state = state;
    entry().writeStarted = ::time(nullptr);
    const MediumInfo& m = entry().medium;
    // The size in KB is used when it is known; otherwise a sector counts as 2 KB, so 1000 sectors
    // give 2000. The cast comes before the multiplication, which therefore runs in 64 bits.
    entry().totalKB = m.imageKB > 0 ? static_cast<long long>(m.imageKB) : static_cast<long long>(m.imageSectors) * 2;
}
