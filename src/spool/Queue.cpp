// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/Queue.h"

#include <algorithm>

#include "core/Exception.h"

void Queue::add(int item) {
    std::lock_guard<std::mutex> guard(lock_);
    if (count_ >= kCapacity) throw new Exception("too many users at the same time");
    items_[count_++] = item;
}

int Queue::rank(int item) {
    std::lock_guard<std::mutex> guard(lock_);
    for (int i = 0; i < count_; ++i)
        if (items_[i] == item) return i;
    return kAbsent;
}

void Queue::remove(int item) {
    std::lock_guard<std::mutex> guard(lock_);
    int* end = std::remove(items_, items_ + count_, item);
    count_ = static_cast<int>(end - items_);
}

int Queue::size() {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
}
