// SPDX-License-Identifier: GPL-2.0-or-later
#include "RootGate.h"

// Hands the arguments to RootGate, whose result becomes the exit status.
int main(int argc, char** argv) {
    return RootGate::main(argc, argv);
}
