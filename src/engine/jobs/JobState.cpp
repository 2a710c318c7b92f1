// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobs/JobState.h"

#include "core/File.h"
#include "core/MutexLock.h"

// Keeps count of the copies of a burn and of the workers that are through, under one lock. start
// sets everything back and has to run before the workers do; then takeCopy hands out copies until
// none remain, copyDone numbers the finished ones and setDone marks a worker as ended.
void JobState::start(int copies, int workers) {
    MutexLock guard(lock_);
    remaining_ = copies;
    copiesDone_ = 0;
    // Kept within 1 to 100, the size of done_, so that allDone stays inside the array: 0 becomes
    // 1, 150 becomes 100.
    workers_ = workers < 1 ? 1 : (workers > kMaxWorkers ? kMaxWorkers : workers);
    for (bool& d : done_) d = false;
    workerFailure_.clear();
    cancelled = false;
}

bool JobState::takeCopy() {
    MutexLock guard(lock_);
    if (remaining_ <= 0) return false;
    --remaining_;
    return true;
}

int JobState::copyDone() {
    MutexLock guard(lock_);
    return ++copiesDone_;
}

void JobState::setDone(int worker) {
    MutexLock guard(lock_);
    // A full item number works as well as a bare worker number: 304 sets flag 4.
    done_[worker % kMaxWorkers] = true;
}

bool JobState::allDone() {
    MutexLock guard(lock_);
    for (int i = 0; i < workers_; ++i)
        if (!done_[i]) return false;
    return true;
}

int JobState::copiesDone() {
    MutexLock guard(lock_);
    return copiesDone_;
}

void JobState::setWorkerFailure(const std::string& text) {
    MutexLock guard(lock_);
    if (workerFailure_.empty()) workerFailure_ = text;
}

std::string JobState::workerFailure() {
    MutexLock guard(lock_);
    return workerFailure_;
}

bool JobState::dataDisc() const {
    // The test for empty comes first, because front() of an empty vector is undefined.
    return !tracks_.empty() && File::isDirectory(tracks_.front());
}
