// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "drive/Output.h"

// The drive-control command: creates virtual drives, shows them, inserts
// and takes out media, moves the tray, switches autoload and sets any key
// of the state (identity, capabilities, fault switches).
class VdriveCommand {
public:
    static const char* const kName;

    VdriveCommand(Output& out, Output& err) : out_(out), err_(err) {}
    int run(const std::vector<std::string>& arguments);

private:
    int usage();
    int create(const std::string& disc, const std::vector<std::string>& settings);
    int show(const std::string& disc);
    int insert(const std::string& disc, const std::vector<std::string>& options);
    int eject(const std::string& disc);
    int tray(const std::string& disc, const std::vector<std::string>& options);
    int autoload(const std::string& disc, const std::vector<std::string>& options);
    int set(const std::string& disc, const std::vector<std::string>& settings);

    Output& out_;
    Output& err_;
};
