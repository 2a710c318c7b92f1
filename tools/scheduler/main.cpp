/*
 * Passes the command line to SchedulerCommand and returns its result as exit status.
 */
#include "SchedulerCommand.h"

int main(int argc, char** argv) {
    return SchedulerCommand::main(argc, argv);
}
