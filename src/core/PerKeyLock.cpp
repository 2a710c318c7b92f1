// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/PerKeyLock.h"

PerKeyLock::Hold::Hold(PerKeyLock& lock, const std::string& key) : lock_(lock), key_(key) {
    std::unique_lock<std::mutex> guard(lock_.mutex_);
    lock_.released_.wait(guard, [&] { return lock_.held_.count(key_) == 0; });
    lock_.held_.insert(key_);
}

PerKeyLock::Hold::~Hold() {
    {
        std::lock_guard<std::mutex> guard(lock_.mutex_);
        lock_.held_.erase(key_);
    }
    lock_.released_.notify_all();
}
