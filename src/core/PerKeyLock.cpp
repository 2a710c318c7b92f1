// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/PerKeyLock.h"

#include "core/MutexLock.h"

// Waits until no other Hold has the key, then records it; the destructor removes it and wakes the
// waiters, which check again.
PerKeyLock::Hold::Hold(PerKeyLock& lock, const std::string& key) : lock_(lock), key_(key) {
    MutexLock guard(lock_.mutex_);
    while (lock_.held_.count(key_) != 0) lock_.released_.wait(guard);
    lock_.held_.insert(key_);
}

PerKeyLock::Hold::~Hold() {
    {
        MutexLock guard(lock_.mutex_);
        lock_.held_.erase(key_);
    }
    lock_.released_.notify_all();
}
