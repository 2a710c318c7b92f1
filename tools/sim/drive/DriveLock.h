// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "core/UniqueFd.h"

// Holds flock() on a virtual drive's state file for as long as it lives.
// The state file is replaced by rename() when it is saved, so a lock is
// only taken as held once the locked descriptor still names the file at the
// path; replace() moves the lock to the new file before the rename, so the
// drive is never unlocked in between.
class DriveLock {
public:
    DriveLock(const std::string& statePath, bool exclusive);
    ~DriveLock();
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;

    int fd() const { return fd_.get(); }
    bool exclusive() const { return exclusive_; }
    // Writes text to a new file, locks it, renames it over the state file and
    // keeps that lock; the old descriptor is closed. Throws Exception*.
    void replace(const std::string& text);

private:
    std::string path_;
    bool exclusive_;
    UniqueFd fd_;
};
