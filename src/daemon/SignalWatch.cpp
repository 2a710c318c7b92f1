// SPDX-License-Identifier: GPL-2.0-or-later
#include "daemon/SignalWatch.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "core/Log.h"
#include "core/ThreadRoot.h"

namespace {

int brokenPipe[2] = {-1, -1};

sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGTERM);
    return set;
}

void onBrokenPipe(int) {
    int saved = errno;
    char note = 'P';
    ssize_t ignored = ::write(brokenPipe[1], &note, 1);
    (void)ignored;
    errno = saved;
}

const char* crashLine(int signalNumber) {
    switch (signalNumber) {
    case SIGABRT: return "sigAbrtHandler: preparing for termination";
    case SIGBUS: return "sigBusHandler: preparing for termination";
    default: return "sigSegvHandler: preparing for termination";
    }
}

// The entry is written without a lock or an allocation: the crash may have
// come in the middle of either. The status tells the service manager that
// this was no clean stop, so a crashed daemon is started again.
void onCrash(int signalNumber) {
    if (Log* log = Log::defaultLog()) log->crashEntry(1, crashLine(signalNumber));
    _exit(128 + signalNumber);
}

void handle(int signalNumber, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

// Logs the broken pipes noted by the handler, for as long as the process lives.
class BrokenPipeLog : public Thread {
public:
    explicit BrokenPipeLog(Log& log) : log_(log) {}
    void run() override {
        for (;;) {
            char note;
            ssize_t n = ::read(brokenPipe[0], &note, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            log_.log(5, "sigPipeHandler: broken pipe");
        }
    }

private:
    Log& log_;
};

}  // namespace

void SignalWatch::block() {
    sigset_t set = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void SignalWatch::install(Log& log) {
    for (int signalNumber : {SIGABRT, SIGBUS, SIGSEGV}) handle(signalNumber, onCrash);
    if (::pipe2(brokenPipe, O_CLOEXEC) == 0) {
        // A flood of broken pipes must never stall the thread that writes.
        ::fcntl(brokenPipe[1], F_SETFL, O_NONBLOCK);
        auto* pipes = new BrokenPipeLog(log);
        if (pipes->start() == 0)
            handle(SIGPIPE, onBrokenPipe);
        else
            delete pipes;
    }
    auto* watch = new SignalWatch(log);
    if (watch->start() != 0) delete watch;
}

void SignalWatch::run() {
    sigset_t set = watchedSignals();
    for (;;) {
        siginfo_t info;
        int signalNumber = sigwaitinfo(&set, &info);
        // a failure leaves the watch in place for the next signal
        std::optional<ThreadRoot::Failure> failure = ThreadRoot::run([this, signalNumber] {
            if (signalNumber == SIGHUP) {
                log_.log(1, "sigHupHandler: reopening the log file");
                log_.reopen();
            } else if (signalNumber == SIGTERM) {
                log_.log(1, "sigTermHandler: preparing for termination");
                std::exit(0);
            }
        });
        if (failure) log_.log(1, failure->logLine());
    }
}
