// SPDX-License-Identifier: GPL-2.0-or-later
#include "Pause.h"

#include <cerrno>
#include <ctime>

// Sleeps the full time, resuming with the remainder after a signal; zero or less returns
// immediately.
void Pause::milliseconds(long ms) {
    if (ms <= 0) return;
    struct timespec left {
        ms / 1000, (ms % 1000) * 1000000L
    };
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
