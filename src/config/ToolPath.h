// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "core/String.h"

class Config;

// Decides which path item an external tool runs from. The image tool and
// the disc reading tool always run from the server's own copies
// (mkisofsInternalPath, readcdInternalPath). In simulation mode a tool runs
// its dummy (tool + "SimulationPath") where such an item exists, else
// tool + "Path". Otherwise the recorder and the disc-at-once tool run from
// the server's own copies and every other tool from tool + "Path".
class ToolPath {
public:
    // The name of the item that holds the tool's path. Throws
    // "invalid item in getActiveBoolean" when simulation is not a Boolean.
    static std::string itemName(const Config& config, const char* tool);
    // The tool's path, copied under the configuration lock. A missing item
    // throws its name + " does not exist", a non-text one
    // "invalid item in getActiveValue".
    static String programPath(const Config& config, const char* tool);
    // The same with the process's configuration (Config::current(); throws "no configuration" before one is loaded).
    static String programPath(const char* tool);
};
