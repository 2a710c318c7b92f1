// SPDX-License-Identifier: GPL-2.0-or-later
#include "SchedulerCommand.h"

// Hands the command line on and returns the resulting exit status.
int main(int argc, char** argv) {
    return SchedulerCommand::main(argc, argv);
}
