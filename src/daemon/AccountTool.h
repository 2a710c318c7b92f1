// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// The password tools the program becomes when started as KVXpasswd or
// KVXuseradd: prompt for a password on the terminal, hash it and hand the
// user id and the stored hash to the accounts operation of the role.
class AccountTool {
public:
    enum class Role { None, ChangePassword, AddAccount };
    // Stores the hash for the user; throws Exception* on failure.
    using Operation = std::function<void(const std::string& userId, const std::string& hash)>;

    // The role named by the ending of the program name as started.
    static Role roleOf(const char* programName);
    // Throws the protocol's refusal of userId for the role: KVXuseradd
    // takes the names newAccount takes, KVXpasswd those login takes.
    static void requireName(Role role, const std::string& userId);
    // Runs the tool; returns the exit status. "-h" or "--help" prints the
    // usage (status 0), no user id the usage (status 1), a name the role
    // refuses the refusal (status 1), all before a password is asked for.
    static int run(Role role, int argc, const char* const* argv, const Operation& operation, FILE* in = stdin,
                   FILE* out = stdout);
    // At most 19 characters of one line, the last one read dropped.
    static bool readPassword(FILE* in, std::string& password);
    // A salted SHA-512 crypt hash, as the accounts keep it.
    static std::string hash(const std::string& password);
};
