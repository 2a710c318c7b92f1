// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "CancelMarker.h"
#include "VerifyArgs.h"
#include "drive/Output.h"

// The verifier's program: reads the command line, compares the disc with
// its source or prints the ISO header texts, and chooses the exit result
// (0 good, 1 differences, 2 no disc or unusable input, 3 cancelled).
class VerifyCommand {
public:
    explicit VerifyCommand(Output& out) : out_(out) {}
    int run(const std::vector<std::string>& arguments);

private:
    int readHeader();
    int verify();

    Output& out_;
    VerifyArgs args_;
    CancelMarker cancel_;
};
