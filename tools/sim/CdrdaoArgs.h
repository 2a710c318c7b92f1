// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// The copier's command line: the command "copy" with "--source-device D",
// "--device D", "--speed N", "-v N", "--simulate", "-n", "--on-the-fly",
// "--eject" and a few options without effect here. parse() throws
// Exception* for anything else.
class CdrdaoArgs {
public:
    std::string command;
    std::string source;
    std::string device;
    int speed = -1;
    bool simulate = false;
    bool noPause = false;
    bool eject = false;
    bool overburn = false;

    void parse(const std::vector<std::string>& arguments);
};
