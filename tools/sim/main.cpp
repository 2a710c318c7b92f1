// SPDX-License-Identifier: GPL-2.0-or-later
// One program for every simulated disc tool and the drive-control command;
// the name it was started under picks the tool.
#include <string>
#include <unistd.h>
#include <vector>

#include "ToolSelector.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return ToolSelector::run(argc > 0 ? argv[0] : "", arguments);
}
