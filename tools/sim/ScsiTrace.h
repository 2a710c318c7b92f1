// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "Sense.h"
#include "drive/Output.h"

// Prints SCSI command traces the way the recorder tools do: with the
// transport verbose flag every command, otherwise only failed commands
// (with their sense data, before the "cmd finished" line).
class ScsiTrace {
public:
    // silent: failed commands are not shown either (the recorder's -s).
    ScsiTrace(Output& out, Output& err, const std::string& tool, bool verbose, bool silent = false)
        : out_(out), err_(err), tool_(tool), verbose_(verbose), silent_(silent) {}

    void ok(const char* command, const std::vector<int>& cdb);
    void fail(const char* command, const std::vector<int>& cdb, const Sense& sense);
    // The mode parameter header; its medium type byte tells an open tray.
    void modeSense(int mediumType);
    bool verbose() const { return verbose_; }

private:
    void header(Output& to, const char* command, const std::vector<int>& cdb);

    Output& out_;
    Output& err_;
    std::string tool_;
    bool verbose_;
    bool silent_;
};
