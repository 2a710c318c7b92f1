// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// setScheduler PID POLICY PRIORITY: sets the scheduling policy (RR, FIFO,
// OTHER, BATCH or IDLE) and priority of a process; the daemon uses it to
// raise the image tool to RR 97 while it feeds the recorder, and no
// real-time priority above that is granted. Installed
// setuid root like the root gate (mode 4750, group of the daemon), so only
// root and the daemon user may run it (CallerCheck), and a caller other
// than root may only change processes that are wholly its own (real,
// effective, saved and file-system user ids).
//
// The target is held by its /proc directory from the owner check to after
// the change: if it ends in between, its directory stops answering and the
// run fails instead of having acted on a process that took over the id.
class SchedulerCommand {
public:
    static constexpr const char* kProgram = "setScheduler";

    struct Request {
        pid_t pid = 0;
        int policy = 0;
        std::string policyName;
        int priority = 0;
    };

    static int main(int argc, char** argv);

    // Strict reading of the three arguments; throws HelperError (kUsage).
    static Request parse(const std::vector<std::string>& args);

    // Returns the line to print; throws HelperError.
    static std::string apply(const Request& request, uid_t caller);

private:
    static int policyByName(const std::string& name);
    static void checkOwner(int procDir, pid_t pid, uid_t caller);
    static bool ownedWholly(const std::string& status, uid_t caller);
};
