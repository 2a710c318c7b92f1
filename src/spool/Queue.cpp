// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/Queue.h"

#include <algorithm>

#include "core/Exception.h"
#include "core/MutexLock.h"

void Queue::add(int item) {
    MutexLock guard(lock_);
    if (count_ >= kCapacity) throw new Exception("too many users at the same time");
    items_[count_++] = item;
}

int Queue::rank(int item) {
    MutexLock guard(lock_);
    for (int i = 0; i < count_; ++i)
        if (items_[i] == item) return i;
    // Positions end at kCapacity - 1 = 999, so kAbsent never equals a real one.
    return kAbsent;
}

void Queue::remove(int item) {
    MutexLock guard(lock_);
    // Closes the gap by shifting later items forward; duplicates all go, and an absent item leaves
    // count_ unchanged.
    int* end = std::remove(items_, items_ + count_, item);
    count_ = static_cast<int>(end - items_);
}

int Queue::size() {
    MutexLock guard(lock_);
    return count_;
}
