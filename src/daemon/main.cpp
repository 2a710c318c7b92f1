// SPDX-License-Identifier: GPL-2.0-or-later
#include "daemon/Daemon.h"

// The exit status is that of the role Daemon::main chose.
int main(int argc, char** argv) {
    return Daemon::main(argc, argv);
}
