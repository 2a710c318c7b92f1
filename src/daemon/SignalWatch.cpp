#include "daemon/SignalWatch.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/Log.h"

namespace {

int pipeEnds[2] = {-1, -1};
pid_t mainTid = 0;

enum Note : char { Hangup = 'H', BrokenPipe = 'P', TermOnMain = 'T', TermElsewhere = 't' };

pid_t currentTid() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

void note(char what) {
    int saved = errno;
    ssize_t ignored = ::write(pipeEnds[1], &what, 1);
    (void)ignored;
    errno = saved;
}

void onHangup(int) {
    note(Hangup);
}

void onBrokenPipe(int) {
    note(BrokenPipe);
}

void onTerm(int) {
    note(currentTid() == mainTid ? TermOnMain : TermElsewhere);
}

void onAbort(int) {
    log(1, "sigAbrtHandler: preparing for termination");
    _exit(0);
}

void onBusError(int) {
    log(1, "sigBusHandler: preparing for termination");
    _exit(0);
}

void onSegmentationFault(int) {
    log(1, "sigSegvHandler: preparing for termination");
    _exit(0);
}

void handle(int signalNumber, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void SignalWatch::install(Log& log, pid_t mainThreadId) {
    mainTid = mainThreadId;
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
    auto* watch = new SignalWatch(log);
    if (watch->start() != 0) {
        delete watch;
        return;
    }
    handle(SIGABRT, onAbort);
    handle(SIGBUS, onBusError);
    handle(SIGSEGV, onSegmentationFault);
    handle(SIGHUP, onHangup);
    handle(SIGPIPE, onBrokenPipe);
    handle(SIGTERM, onTerm);
}

void SignalWatch::run() {
    for (;;) {
        char what;
        ssize_t n = ::read(pipeEnds[0], &what, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        switch (what) {
            case Hangup:
                log_.log(1, "sigHupHandler: reopening the log file");
                log_.reopen();
                break;
            case BrokenPipe:
                log_.log(5, "sigPipeHandler: broken pipe");
                break;
            case TermElsewhere:
                log_.log(1, "sigTermHandler: not main thread");
                _exit(0);
            case TermOnMain:
                log_.log(1, "sigTermHandler: preparing for termination");
                std::exit(0);
            default:
                break;
        }
    }
}
