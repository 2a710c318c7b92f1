// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/Mutex.h"
#include "engine/jobs/JobConversation.h"

// A job's conversation kept as events, for a reader on another thread (a
// test, a web client following the job): the job's threads tell, a reader
// follows the events by their number, waiting for the next one up to a
// limit, and answers a waiting question or cancels the job. Each event is
// marked with the writer of the job thread that told it. Thread-safe; the
// events stay until the object goes. An image a job streams goes to the
// sink, when one is set (else its sectors are taken and dropped).
class JobEvents : public JobConversation {
public:
    using ImageSink = std::function<bool(const char* data, int length)>;

    void tell(const JobEvent& event) override;
    // An answer given for the calling thread's writer (or for any writer)
    // comes back as ANSWER, which the job applies; cancel as CANCEL.
    JobDecision awaitDecision(int seconds) override;
    bool cancelRequested() override;
    bool imageSector(long long n, const char* data, int length) override;

    // ---- for the reader ----
    // Event number index (counted from 0) into event, waiting for it up to
    // limit; false when it has not come by then.
    bool waitForEvent(size_t index, JobEvent& event, std::chrono::milliseconds limit) const;
    // The events so far.
    std::vector<JobEvent> events() const;
    // An answer for the job on writer index (-1: the first job thread
    // that waits, whatever its writer); key for USE_KEY.
    void answer(JobAnswer answer, const std::string& key = "", int writer = -1);
    // Asks the job to stop: its waits end, a running tool is stopped.
    void cancel();
    void setImageSink(ImageSink sink);

private:
    struct Answer {
        JobAnswer answer;
        std::string key;
        int writer;
    };
    // Takes an answer for writer into decision.
    bool takeAnswer(int writer, JobDecision& decision) REQUIRES(lock_);

    mutable Mutex lock_;
    mutable std::condition_variable_any changed_;
    std::vector<JobEvent> events_ GUARDED_BY(lock_);
    std::deque<Answer> answers_ GUARDED_BY(lock_);
    bool cancelled_ GUARDED_BY(lock_) = false;
    ImageSink sink_ GUARDED_BY(lock_);
};
