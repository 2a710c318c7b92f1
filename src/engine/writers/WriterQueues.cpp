// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/writers/WriterQueues.h"

#include <cstring>

#include "config/Config.h"
#include "config/MediumTable.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "core/MutexLock.h"

namespace {

// Lets a job wait for several writers at once and gives it the first one whose queue it heads.
// enqueue() enters it for each writer that is fast enough, take() settles on one writer and
// withdraws it from the others, and remove() ends its place everywhere. A writer's number is its
// index in both speeds_ and queues_, which do not change after construction. lock_ spans each walk
// over the queues, so no other caller here sees a job entered in only some of them.
Mutex instanceLock;
// Callers get a shared pointer, so a set that initQueues() replaces lives on until its last user
// lets go.
std::shared_ptr<WriterQueues> theQueues GUARDED_BY(instanceLock);

}  // namespace

WriterQueues::WriterQueues(const std::vector<Speeds>& writers) : speeds_(writers) {
    for (size_t i = 0; i < writers.size(); ++i) queues_.emplace_back(new Queue());
}

std::shared_ptr<WriterQueues> WriterQueues::instance() {
    MutexLock guard(instanceLock);
    // Before initQueues() has run, this set has no queues at all: enqueue() throws and rank()
    // gives kAbsent.
    if (!theQueues) theQueues = std::make_shared<WriterQueues>(std::vector<Speeds>());
    return theQueues;
}

std::vector<WriterQueues::Speeds> WriterQueues::speedsOf(Config& config) {
    std::vector<Speeds> writers;
    for (int i = 0; i < config.deviceCount(); ++i) {
        Speeds s;
        const DeviceRecord& device = config.device(i);
        // The copy keeps the record's order, because qualifies() indexes it with the medium's
        // speed column.
        for (int k = 0; k < DeviceRecord::kKeys; ++k) s[k] = device.speeds[k];
        writers.push_back(s);
    }
    return writers;
}

void WriterQueues::initQueues(Config& config) {
    std::vector<Speeds> writers = speedsOf(config);
    auto queues = std::make_shared<WriterQueues>(writers);
    {
        MutexLock guard(instanceLock);
        // The new set starts empty; jobs waiting in the old one are not carried over.
        theQueues = queues;
    }
    log(5, "numOfQueues = " + std::to_string(writers.size()));
}

int WriterQueues::speedColumn(const std::string& mediumType) {
    const MediumTable::Row* medium = MediumTable::byName(mediumType);
    return medium != nullptr ? medium->speedColumn() : -1;
}

bool WriterQueues::qualifies(int writer, int column, int minSpeed) const {
    // The column is tested first, since -1 for an unknown medium must not be used as an index.
    return column >= 0 && speeds_[writer][column] >= minSpeed;
}

int WriterQueues::capableWriters(const std::string& mediumType, int minSpeed) {
    std::string type = mediumType.empty() ? "CD-R" : mediumType;
    // A minimum of 0 would admit writers whose speed for this medium is 0, so it becomes 1.
    // enqueue() applies the same defaults, which keeps the two in agreement.
    int speed = minSpeed == 0 ? 1 : minSpeed;
    int column = speedColumn(type);
    MutexLock guard(lock_);
    int count = 0;
    for (int i = 0; i < numOfQueues(); ++i)
        if (qualifies(i, column, speed)) ++count;
    return count;
}

int WriterQueues::enqueue(int item, const std::string& mediumType, int minSpeed) {
    std::string type = mediumType.empty() ? "CD-R" : mediumType;
    int speed = minSpeed == 0 ? 1 : minSpeed;
    int column = speedColumn(type);
    int taken = 0;
    {
        // Holding the lock over the whole loop gives two jobs the same order in each queue they
        // share.
        MutexLock guard(lock_);
        for (int i = 0; i < numOfQueues(); ++i) {
            if (!qualifies(i, column, speed)) continue;
            queues_[i]->add(item);
            ++taken;
        }
    }
    if (taken == 0) throw new Exception("No %dx %s writer available!", minSpeed, type.c_str());
    return taken;
}

int WriterQueues::rank(int item) {
    int best = kAbsent;
    MutexLock guard(lock_);
    for (int i = 0; i < numOfQueues(); ++i) {
        int r = queues_[i]->rank(item);
        debug("WriterQueues", ("getRank queue = " + std::to_string(i) + " rank = " + std::to_string(r)).c_str());
        if (r < best) best = r;
    }
    return best;
}

int WriterQueues::take(int item) {
    MutexLock guard(lock_);
    int writer = -1;
    for (int i = 0; i < numOfQueues() && writer < 0; ++i)
        if (queues_[i]->rank(item) == 0) writer = i;
    if (writer < 0) return -1;
    // The job stays at the head of the chosen queue, which keeps others from taking that writer
    // until remove() is called. A job heading queues 1 and 2 gets writer 1 and leaves the rest.
    for (int i = 0; i < numOfQueues(); ++i)
        if (i != writer) queues_[i]->remove(item);
    waiters_.erase(item);
    return writer;
}

void WriterQueues::remove(int item) {
    MutexLock guard(lock_);
    for (auto& q : queues_) q->remove(item);
    waiters_.erase(item);
}

int WriterQueues::queueLength(int writer) {
    MutexLock guard(lock_);
    if (writer < 0 || writer >= static_cast<int>(queues_.size())) return 0;
    return queues_[static_cast<size_t>(writer)]->size();
}

void WriterQueues::describe(int item, const Waiter& waiter) {
    MutexLock guard(lock_);
    Waiter& kept = waiters_[item];
    kept = waiter;
    // waiters() looks up ranks by this field, so it must match the map key whatever the caller
    // filled in.
    kept.item = item;
}

std::vector<WriterQueues::Waiter> WriterQueues::waiters() {
    MutexLock guard(lock_);
    std::vector<Waiter> list;
    for (const auto& described : waiters_) {
        Waiter w = described.second;
        w.rank = kAbsent;
        w.writers = 0;
        for (auto& q : queues_) {
            int r = q->rank(w.item);
            if (r == kAbsent) continue;
            ++w.writers;
            // the jobs that hold a writer head its queue: only waiters count
            int ahead = 0;
            for (const auto& other : waiters_)
                if (other.first != w.item && q->rank(other.first) < r) ++ahead;
            // With a queue of 4, 7, 9 where 4 has taken the writer, 9 has rank 2 but only 7 ahead
            // of it, so its place is 1. The smallest such count over its queues is kept.
            w.rank = std::min(w.rank, ahead);
        }
        // A job described but not, or no longer, in a queue is left out.
        if (w.writers > 0) list.push_back(w);
    }
    // Equal places keep the map's order, which is by ascending item number.
    std::stable_sort(list.begin(), list.end(), [](const Waiter& a, const Waiter& b) { return a.rank < b.rank; });
    return list;
}
