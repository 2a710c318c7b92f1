// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

// Runs the work of a helper run in a child process of its own process group
// and waits for it. The daemon cannot signal a helper that runs as root, so
// it asks for cancellation by creating the empty marker file
// "/tmp/KVXcancel-" + the helper's pid; this supervisor polls for the marker
// while it waits. On the marker (or on SIGTERM, SIGINT or SIGHUP) it kills
// the whole process group of the work, which includes whatever a PAM module
// started, reaps the child, removes the marker and throws HelperError
// (kCancelled). Only a marker owned by the caller or by root counts, so no
// other local user can cancel the daemon's runs.
class CancelSupervisor {
public:
    CancelSupervisor(const char* program, uid_t caller);

    // Runs work in the child and returns its result. A HelperError thrown by
    // the work is printed there as program + ": " + message and ends the
    // child with the error's exit result.
    int run(const std::function<int()>& work);

    std::string markerPath() const;

private:
    bool cancelAsked() const;
    [[noreturn]] void runChild(const std::function<int()>& work);
    [[noreturn]] void cancel(pid_t child);
    int resultOf(int status) const;

    const char* program_;
    uid_t caller_;
};
