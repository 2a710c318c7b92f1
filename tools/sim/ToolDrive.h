#pragma once

#include <memory>
#include <string>

#include "drive/VirtualDrive.h"

// Opens the virtual drive a tool run names (a disc path or a bus address)
// and takes its lock for the run.
class ToolDrive {
public:
    // Throws Exception* when no virtual drive is there or it is corrupt.
    static std::unique_ptr<VirtualDrive> open(const std::string& device, bool exclusive);
    // A drive read as a copy source: shared, so that several copies may read
    // one master at once. First, under a short exclusive lock, its tray is
    // closed and its read fault switch counted down; readFault tells whether
    // it fired for this run.
    static std::unique_ptr<VirtualDrive> openSource(const std::string& path, bool& readFault);
};
