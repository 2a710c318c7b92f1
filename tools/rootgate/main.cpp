/*
 * Passes the command line to RootGate and returns its result as exit status.
 */
#include "RootGate.h"

int main(int argc, char** argv) {
    return RootGate::main(argc, argv);
}
