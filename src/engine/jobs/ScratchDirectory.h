// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// A directory of the daemon's own below the system's temporary directory
// ($TMPDIR or /tmp), made with mode 0700 under a name nobody can guess
// beforehand, so no other local user can put files or links into it.
// Removed with what it holds when the object goes.
class ScratchDirectory {
public:
    // Throws Exception* "cannot create a directory in DIR: REASON".
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
