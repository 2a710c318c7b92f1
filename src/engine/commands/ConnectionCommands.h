// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class CommandTable;
class CommandWords;

// The commands about the connection itself: login and the accounts, the
// client's identification, the protocol level and the output switches,
// and the commands that only answer.
class ConnectionCommands {
public:
    static void login(CommandTable& table, CommandWords& words);
    static void changePassword(CommandTable& table, CommandWords& words);
    static void newAccount(CommandTable& table, CommandWords& words);
    static void system(CommandTable& table, CommandWords& words);
    static void user(CommandTable& table, CommandWords& words);
    static void quit(CommandTable& table, CommandWords& words);
    static void setProtocol(CommandTable& table, CommandWords& words);
    static void setShowCdrecord(CommandTable& table, CommandWords& words);
    static void setShowMkisofs(CommandTable& table, CommandWords& words);
    // OK "" whatever the arguments (client, vm, noop).
    static void okOnly(CommandTable& table, CommandWords& words);
    // No reply at all: cancel outside a job, the accept lines outside a
    // waiting job.
    static void noReply(CommandTable& table, CommandWords& words);

    // Checks a login of peer (the accounts file or PAM) and returns the
    // credential's hash. A peer with too many failures is refused before
    // anything is checked; every refusal counts as a failure of the peer.
    // The HTTP API's login goes through it too.
    static std::string authenticate(const std::string& peer, const std::string& user, const std::string& password);
};
