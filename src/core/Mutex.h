// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <mutex>

#include "core/ThreadSafety.h"

// A std::mutex (or std::recursive_mutex) that the clang build's
// thread-safety analysis knows as a lock: fields name it in GUARDED_BY,
// functions in REQUIRES or EXCLUDES. Held through MutexLock; a condition
// waits on a std::condition_variable_any with the MutexLock
// (core/MutexLock.h).
template <class Native>
class CAPABILITY("mutex") BasicMutex {
public:
    void lock() ACQUIRE() { native_.lock(); }
    void unlock() RELEASE() { native_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return native_.try_lock(); }

private:
    Native native_;
};

using Mutex = BasicMutex<std::mutex>;
// For the locks that a holder may take again (the configuration lock, the
// store lock); the analysis checks only what one function does.
using RecursiveMutex = BasicMutex<std::recursive_mutex>;
