// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string>

// The check every name argument of a command passes: no path component may
// be "..", so no name leads out of the directory it is meant for; and the
// check of a symbolic link's target, which may lead anywhere, since nothing
// of the server ever follows a link a client stored.
class NameCheck {
public:
    // Throws Exception* "file name contains /../".
    static void check(const std::string& name);
    static bool hasParentComponent(const std::string& name);
    // name can stand as one directory of its own below another: not empty,
    // no "/", neither "." nor "..". A user name must be one (it names the
    // user's directories of projects and logs).
    static bool isOwnComponent(const std::string& name);

    // The longest target a client's symbolic link may have.
    static constexpr size_t kMaxLinkTarget = 1023;
    // The target of a client's symbolic link, stored as it is: not empty,
    // at most kMaxLinkTarget bytes, no control character. Throws Exception*
    // "empty link target", "link target too long" or "link target contains
    // a control character".
    static void checkLinkTarget(const std::string& target);
};
