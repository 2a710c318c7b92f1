// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <sys/types.h>

#include "core/UniqueFd.h"

// The pid file of a running daemon, locked for as long as the daemon lives,
// so that a second daemon on the same configuration finds it in use and
// stops before it touches the file or the port. The lock belongs to the
// open file, which a detaching fork hands on to the child.
class PidFile {
public:
    enum class Result { Locked, HeldByOther, Unavailable };

    // Opens (creating) and locks path without changing its content.
    // HeldByOther: another process holds the lock (otherPid() names it);
    // Unavailable: the file cannot be opened, which is not fatal.
    Result lock(const std::string& path);
    // The pid read from the file of another holder, 0 when unreadable.
    pid_t otherPid() const { return otherPid_; }
    // Replaces the content with pid and a newline; nothing when not locked.
    void write(pid_t pid);

private:
    static pid_t readPid(int fd);

    UniqueFd fd_;
    pid_t otherPid_ = 0;
};
