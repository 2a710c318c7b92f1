// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "core/Mutex.h"

// A waiting line of jobs, each named by an integer (a connection number, or
// connection number * 100 + worker index for the burn workers). Jobs are
// served in the order they arrived; the position is polled, nobody is woken.
// Every operation takes the queue's own lock.
class Queue {
public:
    static constexpr int kCapacity = 1000;
    // rank() of a job that is not in the queue.
    static constexpr int kAbsent = 1000;

    Queue() = default;
    virtual ~Queue() = default;
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Appends item. Throws Exception* "too many users at the same time"
    // when the queue is full.
    virtual void add(int item);
    // The item's position, 0 at the head, kAbsent when it is not there.
    virtual int rank(int item);
    // Removes the item; the others keep their order.
    virtual void remove(int item);
    int size();

private:
    Mutex lock_;
    int items_[kCapacity] GUARDED_BY(lock_) = {};
    int count_ GUARDED_BY(lock_) = 0;
};
