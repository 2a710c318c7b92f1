// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <sys/types.h>

#include "core/ScopedFile.h"

// The root configuration file names the user and group the daemon runs as,
// so it is read only when nobody but root can have written it: the file is
// opened without following a link, and it and its directory must belong to
// root and be writable by their owner alone.
//
// Tests stand in for root with the uid in the environment variable
// SPINDRAKE_TEST_ROOT_UID; it is honoured only in a process without
// privileges (not root, not set-user-id or set-group-id).
class RootConfigFile {
public:
    static constexpr const char* kTestOwnerVariable = "SPINDRAKE_TEST_ROOT_UID";

    // The open file; an empty one when there is no such file. Throws
    // Exception* with the reason when the file may not be trusted.
    static ScopedFile open(const std::string& path);
    // The owner the file and its directory must have.
    static uid_t trustedOwner();

private:
    // what: the file or directory as the message names it.
    static void checkOwnerAndMode(const struct stat& st, const std::string& what);
};
