// SPDX-License-Identifier: GPL-2.0-or-later
#include "CancelMarker.h"

#include <sys/stat.h>
#include <unistd.h>

CancelMarker::CancelMarker() : path_("/tmp/KVXcancel-" + std::to_string(getpid())) {}

void CancelMarker::clearStale() const {
    ::unlink(path_.c_str());
}

// Anyone may create a file in /tmp; only a marker of our own user (the
// server's) or of root counts.
bool CancelMarker::raised() const {
    struct stat info;
    if (::lstat(path_.c_str(), &info) != 0) return false;
    if (info.st_uid != geteuid() && info.st_uid != 0) return false;
    ::unlink(path_.c_str());
    return true;
}
