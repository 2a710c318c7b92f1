// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The real-time priority the daemon gives the image tool while it feeds the
// recorder on the fly (round-robin), and so the highest that the setuid
// scheduler tool grants: more would let the daemon user starve the
// machine's own real-time work.
struct SchedulingLimits {
    static constexpr int kImageToolPriority = 97;
};
