// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/ToolPath.h"

#include <cstring>

#include "config/Config.h"
#include "core/Exception.h"

// Chooses which configuration item names a tool's program and reads the path from it. Both
// programPath forms end in itemName, so the choice is made in one place.
std::string ToolPath::itemName(const Config& config, const char* tool) {
    std::string name(tool);
    // Decided before simulation is read, so these two never run a dummy.
    if (name == "mkisofs" || name == "readcd") return name + "InternalPath";
    if (config.getActiveBoolean("simulation")) {
        std::string simulation = name + "SimulationPath";
        // an empty stand-in leaves the tool itself (or none, as the caller decides)
        bool standIn = config.hasItem(simulation.c_str()) && !config.copyActiveValue(simulation.c_str()).empty();
        return standIn ? simulation : name + "Path";
    }
    if (name == "cdrecord" || name == "cdrdao") return name + "InternalPath";
    return name + "Path";
}

String ToolPath::programPath(const Config& config, const char* tool) {
    return String(config.copyActiveValue(itemName(config, tool).c_str()));
}

String ToolPath::programPath(const char* tool) {
    return programPath(Config::current(), tool);
}
