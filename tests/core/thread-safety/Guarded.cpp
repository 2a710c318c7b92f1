// SPDX-License-Identifier: GPL-2.0-or-later
// Compiled only by check.sh: every use below holds its lock unless one of
// the fault macros leaves it out.
#include <condition_variable>

#include "core/Mutex.h"
#include "core/MutexLock.h"

class Counter {
public:
    void add() {
        MutexLock guard(lock_);
        bump();
#ifdef UNLOCKED_CALL
        guard.unlock();
        bump();
#endif
    }
    void wait() {
        MutexLock guard(lock_);
        while (count_ == 0) changed_.wait(guard);
    }
    int read() {
        MutexLock guard(recursive_);
        return seen_;
    }
    void set() {
#ifdef UNLOCKED_WRITE
        count_ = 1;
#endif
#ifdef UNLOCKED_READ_RECURSIVE
        ++seen_;
#endif
    }

private:
    void bump() REQUIRES(lock_) { ++count_; }

    Mutex lock_;
    std::condition_variable_any changed_;
    int count_ GUARDED_BY(lock_) = 0;
    RecursiveMutex recursive_;
    int seen_ GUARDED_BY(recursive_) = 0;
};

int main() {
    Counter c;
    c.add();
    c.wait();
    c.set();
    return c.read();
}
