// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobs/JobEvents.h"

#include <pthread.h>

#include "engine/writers/WriterTable.h"

namespace {

int callersWriter() {
    return WriterTable::reservedBy(::pthread_self());
}

}  // namespace

void JobEvents::tell(const JobEvent& event) {
    JobEvent marked = event;
    marked.writer = callersWriter();
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(std::move(marked));
    changed_.notify_all();
}

bool JobEvents::takeAnswer(int writer, JobDecision& decision) {
    for (auto a = answers_.begin(); a != answers_.end(); ++a) {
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
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, std::chrono::seconds(seconds),
                      [&] { return cancelled_ || takeAnswer(writer, decision); });
    if (cancelled_) decision.kind = JobDecision::Kind::CANCEL;
    return decision;
}

bool JobEvents::cancelRequested() {
    std::lock_guard<std::mutex> guard(lock_);
    return cancelled_;
}

bool JobEvents::imageSector(long long, const char* data, int length) {
    ImageSink sink;
    {
        std::lock_guard<std::mutex> guard(lock_);
        sink = sink_;
    }
    return !sink || sink(data, length);
}

bool JobEvents::waitForEvent(size_t index, JobEvent& event, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(lock_);
    if (!changed_.wait_for(guard, limit, [&] { return index < events_.size(); })) return false;
    event = events_[index];
    return true;
}

std::vector<JobEvent> JobEvents::events() const {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

void JobEvents::answer(JobAnswer answer, const std::string& key, int writer) {
    std::lock_guard<std::mutex> guard(lock_);
    answers_.push_back(Answer{answer, key, writer});
    changed_.notify_all();
}

void JobEvents::cancel() {
    std::lock_guard<std::mutex> guard(lock_);
    cancelled_ = true;
    changed_.notify_all();
}

void JobEvents::setImageSink(ImageSink sink) {
    std::lock_guard<std::mutex> guard(lock_);
    sink_ = std::move(sink);
}
