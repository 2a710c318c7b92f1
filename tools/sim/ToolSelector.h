// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// Maps the name the program was started under to a simulated tool:
// "cdrecord-dummy" and "sim-cdrecord" are the recorder, and so on; the
// program's own name is the drive-control command.
class ToolSelector {
public:
    // The tool's base name ("cdrecord", "growisofs", ...) for a program path,
    // or an empty text when the name is not known.
    static std::string toolName(const std::string& programPath);
    static int run(const std::string& programPath, const std::vector<std::string>& arguments);
};
