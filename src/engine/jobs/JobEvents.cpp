// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobs/JobEvents.h"

#include <pthread.h>

#include "core/MutexLock.h"
#include "engine/writers/WriterTable.h"

namespace {

// Collects a job's events in a growing list and carries answers and a cancel back to the job's
// threads. One lock guards the list, the answers, the cancel flag and the sink. One condition
// variable serves both the reader waiting for an event and the job threads waiting for a decision,
// so a change wakes them all and each tests its own condition again. The writer index of the
// calling thread, looked up here, marks events and matches answers.
int callersWriter() {
    return WriterTable::reservedBy(::pthread_self());
}

}  // namespace

void JobEvents::tell(const JobEvent& event) {
    JobEvent marked = event;
    // Looked up before lock_ is taken, so the writer table is not asked while the lock is held.
    marked.writer = callersWriter();
    MutexLock guard(lock_);
    events_.push_back(std::move(marked));
    changed_.notify_all();
}

bool JobEvents::takeAnswer(int writer, JobDecision& decision) {
    for (auto a = answers_.begin(); a != answers_.end(); ++a) {
        // An answer for writer 2 is passed over by the thread of writer 0 and stays queued; one
        // given with -1 fits whichever thread asks first.
        if (a->writer >= 0 && a->writer != writer) continue;
        decision.kind = JobDecision::Kind::ANSWER;
        decision.answer = a->answer;
        decision.key = a->key;
        answers_.erase(a);
        return true;
    }
    return false;
}

JobDecision JobEvents::awaitDecision(int seconds) {
    int writer = callersWriter();
    JobDecision decision;
    MutexLock guard(lock_);
    // The condition takes the answer out as it tests, so one answer ends one wait. After a timeout
    // decision is still NOTHING.
    changed_.wait_for(guard, std::chrono::seconds(seconds),
                      [&]() REQUIRES(lock_) { return cancelled_ || takeAnswer(writer, decision); });
    if (cancelled_) decision.kind = JobDecision::Kind::CANCEL;
    return decision;
}

bool JobEvents::cancelRequested() {
    MutexLock guard(lock_);
    return cancelled_;
}

bool JobEvents::imageSector(long long, const char* data, int length) {
    ImageSink sink;
    {
        // The sink is copied under the lock and called outside it, so a slow sink does not hold up
        // the threads that tell events.
        MutexLock guard(lock_);
        sink = sink_;
    }
    return !sink || sink(data, length);
}

bool JobEvents::waitForEvent(size_t index, JobEvent& event, std::chrono::milliseconds limit) const {
    MutexLock guard(lock_);
    if (!changed_.wait_for(guard, limit, [&]() REQUIRES(lock_) { return index < events_.size(); })) return false;
    event = events_[index];
    return true;
}

std::vector<JobEvent> JobEvents::events() const {
    MutexLock guard(lock_);
    return events_;
}

void JobEvents::answer(JobAnswer answer, const std::string& key, int writer) {
    MutexLock guard(lock_);
    answers_.push_back(Answer{answer, key, writer});
    changed_.notify_all();
}

void JobEvents::cancel() {
    MutexLock guard(lock_);
    cancelled_ = true;
    changed_.notify_all();
}

void JobEvents::setImageSink(ImageSink sink) {
    MutexLock guard(lock_);
    sink_ = std::move(sink);
}
