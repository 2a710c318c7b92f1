// SPDX-License-Identifier: GPL-2.0-or-later
#include "CallerCheck.h"

#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "GateSettings.h"
#include "HelperError.h"

// Compares the real uid, which a set-uid start leaves unchanged, with root and then with the
// account of the configured daemon user. Root passes before the lookup and so needs no such
// account; a failed lookup leaves found null and ends in the refusal.
uid_t CallerCheck::require(const GateSettings& settings) {
    uid_t caller = getuid();
    if (caller == 0) return caller;
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    getpwnam_r(settings.daemonUser().c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (found && found->pw_uid == caller) return caller;
    throw HelperError(HelperError::kRefused, "user id " + std::to_string(caller) +
                                                 " may not use this program (only root and the daemon user \"" +
                                                 settings.daemonUser() + "\")");
}
