// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "core/ThreadSafety.h"

// Holds a Mutex for its scope (std::lock_guard's role, known to the
// analysis); unlock() and lock() let a condition wait on it.
template <class M>
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(M& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() RELEASE() {
        if (held_) mutex_.unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() ACQUIRE() {
        mutex_.lock();
        held_ = true;
    }
    void unlock() RELEASE() {
        held_ = false;
        mutex_.unlock();
    }

private:
    M& mutex_;
    bool held_ = true;
};
