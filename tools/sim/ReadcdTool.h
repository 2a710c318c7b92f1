// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "ReadcdArgs.h"
#include "drive/Output.h"

// The simulated disc reader (readcd): copies a range of blocks of the
// medium in a virtual drive to a file or to standard output; its messages
// go to standard error.
class ReadcdTool {
public:
    static const char* const kName;

    ReadcdTool(Output& out, Output& err) : out_(out), err_(err) {}
    int run(const std::vector<std::string>& arguments);

private:
    int read();
    // The output file opened, or -1 for "-" (standard output).
    int openTarget();

    Output& out_;
    Output& err_;
    ReadcdArgs args_;
};
