// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <condition_variable>
#include <set>
#include <string>

#include "core/Mutex.h"

// One holder at a time per key (a peer address, say), any number for
// different keys: a Hold waits while another Hold of the same key lives.
// Keys are kept only while held. Thread-safe; the lock must outlive its
// Holds.
class PerKeyLock {
public:
    class Hold {
    public:
        Hold(PerKeyLock& lock, const std::string& key);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        PerKeyLock& lock_;
        std::string key_;
    };

    PerKeyLock() = default;
    PerKeyLock(const PerKeyLock&) = delete;
    PerKeyLock& operator=(const PerKeyLock&) = delete;

private:
    Mutex mutex_;
    std::condition_variable_any released_;
    std::set<std::string> held_ GUARDED_BY(mutex_);
};
