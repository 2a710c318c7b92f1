// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <pthread.h>
#include <sys/types.h>

// Base of every thread of the daemon: connection threads, job workers, the
// status server. A started thread is detached and deletes its own object
// when run() returns; a thread that is never started is deleted by its
// creator. Each thread carries a number for the log, and currentThread()
// finds the calling thread's object from anywhere. Whatever run() throws is
// caught and logged (ThreadRoot) and ends only that thread.
class Thread {
public:
    // The stack of every thread started here: modest, so that a thousand
    // connections do not reserve gigabytes; the sanitizers' instrumented
    // frames need more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr size_t kStackSize = 4 * 1024 * 1024;
#else
    static constexpr size_t kStackSize = 1024 * 1024;
#endif

    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Creates and detaches the POSIX thread; returns its creation error (0 on
    // success). On failure the object still belongs to the caller.
    int start();
    // The work of the derived class.
    virtual void run() {}

    int getNumber() const {
        return number_;
    }
    pthread_t getId() const {
        return id_;
    }

    // The calling thread's object; null while no Thread object exists or
    // for a thread not started through Thread.
    static Thread* currentThread();
    // The object of the thread that runs the program entry.
    static Thread* mainThread();
    // Called right after the daemon detached: when only the main thread
    // object exists and pid is not its number, the main thread object is
    // made anew with pid as its number.
    static void afterFork(pid_t pid);
    // Thread objects alive.
    static int count();

private:
    static void* entry(void* self);
    pthread_t id_;
    int number_;
};
