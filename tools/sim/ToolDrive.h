// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "drive/VirtualDrive.h"

// Opens the virtual drive a tool run names (a disc path or a bus address)
// and takes its lock for the run.
class ToolDrive {
public:
    // Throws Exception* when no virtual drive is there or it is corrupt.
    // An exclusive open is a tool's run on the drive: its stall switch
    // makes the run stop writing after the number of lines the drive's
    // state names (see Output::stallAfter).
    static std::unique_ptr<VirtualDrive> open(const std::string& device, bool exclusive);
    // A drive read as a copy source: shared, so that several copies may read
    // one master at once. When its tray is open or its read fault switch is
    // set, a short exclusive lock first closes the tray and counts the
    // switch down; readFault tells whether it fired for this run.
    static std::unique_ptr<VirtualDrive> openSource(const std::string& device, bool& readFault);

private:
    // The disc file the device names; throws Exception* when it is no virtual drive.
    static std::string resolve(const std::string& device);
};
