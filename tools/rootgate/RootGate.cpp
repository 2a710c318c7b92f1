// SPDX-License-Identifier: GPL-2.0-or-later
#include "RootGate.h"

#include <cstdio>
#include <unistd.h>

#include "CallerCheck.h"
#include "CancelSupervisor.h"
#include "DevicePreparer.h"
#include "GateSettings.h"
#include "HelperError.h"
#include "HelperStart.h"
#include "IdeSurvey.h"
#include "PamLogin.h"
#include "ScsiRescan.h"

// Carries a run from start-up to its exit result. main() secures the process, loads the settings
// and checks the caller before workFor() looks at the arguments. workFor() does none of the work
// itself: it checks the arguments and returns a closure, which main() gives to CancelSupervisor to
// run. A HelperError that reaches main() becomes one message on standard error and the exit
// result.
int RootGate::main(int argc, char** argv) {
    try {
        std::string testRoot = HelperStart::secure();
        GateSettings settings = GateSettings::load(testRoot);
        uid_t caller = CallerCheck::require(settings);
        std::vector<std::string> args(argv + 1, argv + argc);
        std::function<int()> work = workFor(args, settings, caller);
        return CancelSupervisor(kProgram, caller).run(work);
    } catch (const HelperError& e) {
        fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return e.exitCode();
    }
}

std::function<int()> RootGate::workFor(const std::vector<std::string>& args, const GateSettings& settings,
                                       uid_t caller) {
    std::string mode = args.empty() ? "" : args[0];
    if (mode == "-listIDEDevices") {
        expectNoMoreArguments(args);
        // Holds settings by reference, which works because main() keeps them alive until run()
        // returns.
        return [&settings] {
            for (const std::string& line : IdeSurvey::lines(settings.systemPath("/proc/ide")))
                printf("%s\n", line.c_str());
            return 0;
        };
    }
    if (mode == "-prepareDevice") {
        DevicePreparer::Request request = DevicePreparer::parseArguments(
            std::vector<std::string>(args.begin() + 1, args.end()));
        // caller and request are locals of this call, so the closure needs its own copies.
        return [&settings, caller, request] {
            printf("%s\n", DevicePreparer(settings, caller).prepare(request).c_str());
            return 0;
        };
    }
    if (mode == "-scsi") {
        expectNoMoreArguments(args);
        return [&settings] {
            ScsiRescan::rescan(settings.systemPath("/sys/class/scsi_host"), stdout);
            return 0;
        };
    }
    if (mode == "-pam") {
        expectNoMoreArguments(args);
        return [&settings] {
            // A refusal throws out of authenticate(), so this prints nothing for it.
            printf("%s\n", PamLogin(settings).authenticate(STDIN_FILENO).c_str());
            return 0;
        };
    }
    // Also reached without arguments, since mode is then empty.
    throw HelperError(HelperError::kUsage,
                      (mode.empty() ? std::string("no mode given") : "unknown mode \"" + mode + "\"") +
                          "; use -listIDEDevices, -prepareDevice dev=DEVICE uid=UID, -scsi or -pam");
}

void RootGate::expectNoMoreArguments(const std::vector<std::string>& args) {
    // args[0] is the mode, so a size of 2 already means one too many; only the first extra is
    // named.
    if (args.size() > 1)
        throw HelperError(HelperError::kUsage, "unexpected argument \"" + args[1] + "\" after " + args[0]);
}
