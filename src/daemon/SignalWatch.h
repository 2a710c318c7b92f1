// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "core/Thread.h"

class Log;

// The daemon's signal handling. SIGHUP and SIGTERM are blocked in every
// thread from the start (block() runs before any other thread exists) and
// taken by this thread with sigwaitinfo, so their work (reopening the log,
// ending the process) runs as ordinary code: nothing of it would be safe
// inside a handler, where the log's allocation and locks could hang the
// daemon. SIGPIPE, which the kernel sends to the writing thread, only notes
// itself in a pipe that this thread also reads. SIGABRT, SIGBUS and SIGSEGV
// log their line and exit at once from their handlers with 128 + the
// signal's number.
class SignalWatch : public Thread {
public:
    // Blocks SIGHUP and SIGTERM in the calling thread and so in every thread
    // it starts later. Call first thing.
    static void block();
    // Installs the handlers and starts the watching thread.
    static void install(Log& log);
    void run() override;

private:
    explicit SignalWatch(Log& log) : log_(log) {}
    void watchBrokenPipes();
    Log& log_;
};
