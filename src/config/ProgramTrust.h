// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// Whether a program may be run by the daemon: nobody but root may have put
// it there or may change it. The program and every directory on its way,
// and every symbolic link followed there, must belong to root (the owner
// RootConfigFile trusts), and no directory on the way nor the program may be
// writable by group or others; a directory writable by others passes only
// with the sticky bit, where nobody else can replace root's entries. A
// program that is missing while every directory up to it passes is no
// danger (running it fails); it is not refused here.
class ProgramTrust {
public:
    // "" when the program at path (absolute, or relative to the current
    // directory) may run; otherwise why not, naming the entry at fault.
    static std::string problem(const std::string& path);
    // Throws Exception* "The program <path> is not trusted: <problem>".
    static void require(const std::string& path);
};
