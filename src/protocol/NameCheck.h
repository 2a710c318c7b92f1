// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The check every name argument of a command passes: no path component may
// be "..", so no name leads out of the directory it is meant for.
class NameCheck {
public:
    // Throws Exception* "file name contains /../".
    static void check(const std::string& name);
    static bool hasParentComponent(const std::string& name);
    // name can stand as one directory of its own below another: not empty,
    // no "/", neither "." nor "..". A user name must be one (it names the
    // user's directories of projects and logs).
    static bool isOwnComponent(const std::string& name);
};
