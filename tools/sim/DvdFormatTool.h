// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "drive/Output.h"
#include "drive/VirtualDrive.h"

// The simulated formatter (dvd+rw-format [-force[=full]] [-lead-out |
// -blank[=full]] [-ssa[=...]] DEVICE): formats a rewritable DVD in a
// virtual drive, which leaves it empty. A DVD-RW formatted is written in
// place from then on (restricted overwrite); -blank turns it back to
// sequential recording.
class DvdFormatTool {
public:
    DvdFormatTool(Output& out, Output& err) : out_(out), err_(err) {}
    int run(const std::vector<std::string>& arguments);

private:
    // Throws Exception* for an argument it does not know.
    void parse(const std::vector<std::string>& arguments);
    int format();
    int blank(VirtualDrive& drive);

    Output& out_;
    Output& err_;
    std::string device_;
    bool force_ = false;
    bool leadOut_ = false;
    bool blank_ = false;
};
