// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Sleeps of the simulated tools (count-downs, slow writes).
class Pause {
public:
    static void milliseconds(long ms);
};
