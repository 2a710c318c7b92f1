// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class GateSettings;

// KVXrootGate, installed setuid root (mode 4750, group of the daemon): does
// for the daemon the few things that need root rights, in four modes:
//   -listIDEDevices                   the IDE drives the kernel lists
//   -prepareDevice dev=DEVICE uid=UID gives a CD/DVD device file to UID
//   -scsi                             rescans the SCSI hosts
//   -pam                              checks a user and password with PAM
// Order of a run: safe start (HelperStart), settings, caller check
// (CallerCheck), arguments, then the work under a CancelSupervisor. Every
// failure prints "KVXrootGate: " + a message and ends with a non-zero
// result (see HelperError).
class RootGate {
public:
    static constexpr const char* kProgram = "KVXrootGate";

    static int main(int argc, char** argv);

private:
    // The work of the mode in args[0]; throws HelperError (kUsage) for an
    // unknown mode or arguments the mode does not take.
    static std::function<int()> workFor(const std::vector<std::string>& args, const GateSettings& settings,
                                        uid_t caller);
    static void expectNoMoreArguments(const std::vector<std::string>& args);
};
