// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/types.h>

class GateSettings;

// Decides whether the real user of a helper run may use it. Only root and
// the daemon user may: the file's mode (4750, group of the daemon) already
// keeps others out, and this check holds even when the file was installed
// with a wider mode, and keeps other members of the daemon's group from
// using "-pam" as a password oracle or taking the drives.
class CallerCheck {
public:
    // Returns the real uid of the caller; throws HelperError (kRefused) for
    // any other caller, and for every caller but root when the daemon user
    // does not exist.
    static uid_t require(const GateSettings& settings);
};
