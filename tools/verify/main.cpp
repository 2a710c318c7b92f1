// SPDX-License-Identifier: GPL-2.0-or-later
// The verifier: compares a written disc with its source.
#include <csignal>
#include <string>
#include <vector>

#include "VerifyCommand.h"
#include "drive/Output.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_DFL);
    Output out(1);
    return VerifyCommand(out).run(std::vector<std::string>(argv + 1, argv + argc));
}
