// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// The disc reader's command line: "dev=", "speed=", "sectors=A-B" (A up to
// but not including B), "f=FILE" or "f=-" (standard output), and a few
// flags. parse() throws Exception* for anything else.
class ReadcdArgs {
public:
    std::string device;
    std::string file;
    int speed = -1;
    long first = 0;
    long end = -1;  // -1: up to the end of the medium
    bool noError = false;
    bool version = false;
    bool help = false;
    int verbose = 0;

    void parse(const std::vector<std::string>& arguments);
};
