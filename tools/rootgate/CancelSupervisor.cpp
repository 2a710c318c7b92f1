// SPDX-License-Identifier: GPL-2.0-or-later
#include "CancelSupervisor.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HelperError.h"

namespace {

// Runs the work in a forked child while the parent polls for its end, a termination signal or the
// marker file. The child leaves through _exit in runChild and never reaches the polling loop; the
// parent leaves it through resultOf or an exception, as cancel kills, reaps and throws. The signal
// handler only sets this flag, because little else may be done inside a handler, and the loop acts
// on it.
volatile sig_atomic_t terminationAsked = 0;

void onTermination(int) {
    terminationAsked = 1;
}

const int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

void setTerminationHandler(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int sig : kTerminationSignals) sigaction(sig, &action, nullptr);
}

}  // namespace

CancelSupervisor::CancelSupervisor(const char* program, uid_t caller) : program_(program), caller_(caller) {}

std::string CancelSupervisor::markerPath() const {
    return "/tmp/KVXcancel-" + std::to_string(getpid());
}

int CancelSupervisor::run(const std::function<int()>& work) {
    setTerminationHandler(onTermination);
    // SIGCHLD stays blocked so that the wait below wakes as soon as the work ends.
    sigset_t childEnded, previous;
    sigemptyset(&childEnded);
    sigaddset(&childEnded, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childEnded, &previous);
    // Output still buffered at the fork would be printed twice, as the child flushes its own copy
    // before it ends.
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) throw HelperError::fromErrno(HelperError::kFailed, "cannot start the work");
    if (child == 0) {
        // The work gets the signal mask the caller had, not the blocked SIGCHLD that only the
        // parent's wait needs.
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        runChild(work);
    }
    setpgid(child, child);  // also done by the child; whichever runs first
    const struct timespec pollStep = {0, 100 * 1000 * 1000};
    for (;;) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        // Looked at before any cancellation, so work that has already ended keeps its result.
        if (done == child) return resultOf(status);
        if (done < 0 && errno != EINTR) throw HelperError::fromErrno(HelperError::kFailed, "cannot wait for the work");
        if (terminationAsked || cancelAsked()) cancel(child);
        // A child that ends after the waitpid above leaves SIGCHLD pending, so this returns at
        // once. Otherwise it waits at most 100 ms, which bounds how late a marker is noticed.
        sigtimedwait(&childEnded, nullptr, &pollStep);
    }
}

void CancelSupervisor::runChild(const std::function<int()>& work) {
    // The inherited handler would only set a flag that nobody reads in the child.
    setTerminationHandler(SIG_DFL);
    setpgid(0, 0);
    int result;
    try {
        result = work();
    } catch (const HelperError& e) {
        fprintf(stderr, "%s: %s\n", program_, e.what());
        result = e.exitCode();
    }
    fflush(nullptr);
    _exit(result);
}

bool CancelSupervisor::cancelAsked() const {
    struct stat st;
    // lstat judges the marker itself, so a symbolic link to a file of the caller does not count.
    return lstat(markerPath().c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == caller_ || st.st_uid == 0);
}

void CancelSupervisor::cancel(pid_t child) {
    kill(-child, SIGKILL);
    // Reaches the child directly in case the group kill found no group.
    kill(child, SIGKILL);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // After a signal there may be no marker, or one that does not count, so it is tested again.
    if (cancelAsked()) unlink(markerPath().c_str());
    throw HelperError(HelperError::kCancelled, "cancelled");
}

int CancelSupervisor::resultOf(int status) const {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    fprintf(stderr, "%s: the work ended by signal %d\n", program_, WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return HelperError::kFailed;
}
