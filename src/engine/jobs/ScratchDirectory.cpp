// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobs/ScratchDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Exception.h"
#include "spool/Session.h"

namespace {

// An unset, empty or relative TMPDIR gives /tmp, as a relative path would depend on the current
// directory.
std::string temporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] == '/' ? dir : "/tmp";
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
    std::string pattern = temporaryDirectory() + "/Spindrake-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a null
    // byte; the final name is read back from it.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        throw new Exception("cannot create a directory in %s: %s", temporaryDirectory().c_str(), std::strerror(errno));
    path_ = name.data();
}

ScratchDirectory::~ScratchDirectory() {
    Session::removeRecursive(path_);
}
