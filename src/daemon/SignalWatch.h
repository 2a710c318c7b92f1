#pragma once

#include <sys/types.h>

#include "core/Thread.h"

class Log;

// The daemon's signal handling. The handlers of SIGHUP, SIGPIPE and SIGTERM
// only note the signal in a pipe (nothing else is safe inside a handler:
// the log allocates and locks); this thread reads the pipe and does the
// work: reopen the log, log the broken pipe, or end the process. A SIGTERM
// that arrived on a thread other than the main thread ends the process at
// once, one that arrived on the main thread ends it normally. SIGABRT,
// SIGBUS and SIGSEGV log their line and exit at once from the handler.
class SignalWatch : public Thread {
public:
    // Installs the handlers and starts the watching thread. mainThreadId is
    // the kernel id of the thread recorded as the main thread.
    static void install(Log& log, pid_t mainThreadId);
    void run() override;

private:
    explicit SignalWatch(Log& log) : log_(log) {}
    Log& log_;
};
