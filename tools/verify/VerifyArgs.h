// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// The verifier's command line: "[maxSpeed=N] [-keepLinks] SOURCE DEVICE"
// compares (with -keepLinks no symbolic link of the source is followed),
// "-readISOHeader START DEVICE" prints the volume texts of the session that
// starts at block START (-1: the device's last session). parse() throws
// Exception* for anything else.
class VerifyArgs {
public:
    bool readHeader = false;
    bool version = false;
    bool keepLinks = false;
    long start = -1;
    int maxSpeed = 0;
    std::string source;
    std::string device;

    void parse(const std::vector<std::string>& arguments);
};
