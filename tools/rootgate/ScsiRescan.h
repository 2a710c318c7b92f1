// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// "-scsi": asks the kernel to scan every SCSI host again for new devices
// (all channels, targets and LUNs), so that a drive which fell off the bus
// comes back. The kernel scans while the write to a host's "scan" file
// lasts. Prints one line per host; fails when a host cannot be rescanned.
class ScsiRescan {
public:
    // hostClass: "/sys/class/scsi_host", below the test root in test mode.
    // Prints a line per host rescanned to out; then throws HelperError
    // (kFailed) naming every host that failed.
    static void rescan(const std::string& hostClass, FILE* out);

private:
    static std::vector<std::string> hostNames(const std::string& hostClass);
    static bool isHostName(const std::string& name);
};
