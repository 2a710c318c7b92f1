// SPDX-License-Identifier: GPL-2.0-or-later
#include "SchedulerCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sstream>

#include "CallerCheck.h"
#include "GateSettings.h"
#include "HelperError.h"
#include "HelperStart.h"
#include "SmallFile.h"
#include "StrictNumber.h"
#include "core/SchedulingLimits.h"
#include "core/UniqueFd.h"

namespace {

// Changes the scheduling policy and priority of one process for a caller that need not be root.
// main() works in a fixed order: the start-up and settings come first, then the caller is
// admitted, and only then are the arguments read and applied. apply() opens the target's /proc
// directory, has the owner checked through that descriptor, makes the change and reads through the
// same descriptor once more. Failures travel up as HelperError, and main() prints them and returns
// the exit code they carry.
struct PolicyName {
    const char* name;
    int policy;
};

const PolicyName kPolicies[] = {
    {"RR", SCHED_RR}, {"FIFO", SCHED_FIFO}, {"OTHER", SCHED_OTHER}, {"BATCH", SCHED_BATCH}, {"IDLE", SCHED_IDLE},
};

const char kUsage[] = "usage: setScheduler PID RR|FIFO|OTHER|BATCH|IDLE PRIORITY";

}  // namespace

int SchedulerCommand::main(int argc, char** argv) {
    try {
        std::string testRoot = HelperStart::secure();
        GateSettings settings = GateSettings::load(testRoot);
        uid_t caller = CallerCheck::require(settings);
        Request request = parse(std::vector<std::string>(argv + 1, argv + argc));
        printf("%s\n", apply(request, caller).c_str());
        return 0;
    } catch (const HelperError& e) {
        fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return e.exitCode();
    }
}

SchedulerCommand::Request SchedulerCommand::parse(const std::vector<std::string>& args) {
    if (args.size() != 3) throw HelperError(HelperError::kUsage, kUsage);
    Request request;
    // Process id 0 would mean the calling process to sched_setscheduler(), so the range starts at
    // 1. The upper end is the largest signed 32-bit number, which keeps the cast below from
    // changing the value.
    std::optional<long long> pid = StrictNumber::parse(args[0], 1, 0x7fffffff);
    if (!pid) throw HelperError(HelperError::kUsage, "not a process id: \"" + args[0] + "\"; " + kUsage);
    request.pid = static_cast<pid_t>(*pid);
    request.policyName = args[1];
    request.policy = policyByName(args[1]);
    int low = sched_get_priority_min(request.policy);
    // On Linux the kernel allows 1 to 99 for RR and FIFO, so there the project's limit is the
    // upper end. OTHER, BATCH and IDLE run from 0 to 0, which leaves 0 as the one priority
    // accepted for them.
    int high = std::min(sched_get_priority_max(request.policy), SchedulingLimits::kImageToolPriority);
    std::optional<long long> priority = StrictNumber::parse(args[2], low, high);
    if (!priority)
        throw HelperError(HelperError::kUsage, "priority of " + args[1] + " must be a number from " +
                                                   std::to_string(low) + " to " + std::to_string(high) + ", not \"" +
                                                   args[2] + "\"");
    request.priority = static_cast<int>(*priority);
    return request;
}

int SchedulerCommand::policyByName(const std::string& name) {
    for (const PolicyName& entry : kPolicies) {
        // The comparison is exact, so "rr" is refused as an unknown policy.
        if (name == entry.name) return entry.policy;
    }
    throw HelperError(HelperError::kUsage, "unknown policy \"" + name + "\"; " + kUsage);
}

std::string SchedulerCommand::apply(const Request& request, uid_t caller) {
    std::string pid = std::to_string(request.pid);
    UniqueFd procDir(open(("/proc/" + pid).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!procDir.valid()) throw HelperError(HelperError::kFailed, "no process " + pid);
    checkOwner(procDir.get(), request.pid, caller);
    struct sched_param param = {};
    param.sched_priority = request.priority;
    if (sched_setscheduler(request.pid, request.policy, &param) != 0)
        throw HelperError::fromErrno(HelperError::kFailed, "cannot set process " + pid + " to " + request.policyName +
                                                               " " + std::to_string(request.priority));
    // An ended process gives no status line through the old descriptor, so the run reports failure
    // instead of printing success.
    if (!SmallFile::firstLine("status", procDir.get()))
        throw HelperError(HelperError::kFailed, "process " + pid + " ended while its scheduling was changed");
    return "process " + pid + " scheduled " + request.policyName + " " + std::to_string(request.priority);
}

void SchedulerCommand::checkOwner(int procDir, pid_t pid, uid_t caller) {
    // Root may change any process, so its status is not read at all.
    if (caller == 0) return;
    UniqueFd status(openat(procDir, "status", O_RDONLY | O_CLOEXEC));
    std::optional<std::string> text = status.valid() ? SmallFile::readAll(status.get(), 65536) : std::nullopt;
    if (!text) throw HelperError(HelperError::kFailed, "no process " + std::to_string(pid));
    if (!ownedWholly(*text, caller))
        throw HelperError(HelperError::kRefused,
                          "process " + std::to_string(pid) + " does not belong to user id " + std::to_string(caller));
}

// Compares each number on the "Uid:" line with the caller. For caller 1000, "1000 1000 1000 1000"
// passes and "1000 0 0 0" fails at the second number.
bool SchedulerCommand::ownedWholly(const std::string& status, uid_t caller) {
    std::istringstream lines(status);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 4, "Uid:") != 0) continue;
        std::istringstream ids(line.substr(4));
        long long id;
        int count = 0;
        while (ids >> id) {
            if (id != static_cast<long long>(caller)) return false;
            ++count;
        }
        // Fewer or more than four ids means the line was not read as expected, and that counts as
        // not owned, as does a missing "Uid:" line.
        return count == 4;
    }
    return false;
}
