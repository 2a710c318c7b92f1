// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/commands/ConnectionCommands.h"

#include <memory>
#include <strings.h>

#include "config/Config.h"
#include "config/ConfigPassword.h"
#include "core/Exception.h"
#include "core/GuessBackOff.h"
#include "core/Log.h"
#include "core/PerKeyLock.h"
#include "engine/commands/CommandTable.h"
#include "engine/commands/ServerPro.h"
#include "protocol/Accounts.h"
#include "protocol/CommandWords.h"

void ConnectionCommands::login(CommandTable& table, CommandWords& words) {
    ServerPro& server = table.server();
    if (server.options().protocolLevel >= 3) {
        const std::string& user = words.word(1);
        std::string hash = authenticate(server.peerAddress(), user, words.word(2));
        server.setEstablished();
        server.setUserName(user);
        table.setCredential(hash);
    }
    server.ok("%s", "LOGIN completed");
}

std::string ConnectionCommands::authenticate(const std::string& peer, const std::string& user,
                                             const std::string& password) {
    bool pam = Config::current().getActiveBoolean("PAM");
    // One PAM check at a time per address: guesses sent on many connections
    // at once wait for each other, and each sees the failures before it.
    // (kept past the exit handlers: connection threads may still log in)
    static PerKeyLock& pamTurns = *new PerKeyLock();
    std::unique_ptr<PerKeyLock::Hold> turn(pam ? new PerKeyLock::Hold(pamTurns, peer) : nullptr);
    GuessBackOff& backOff = GuessBackOff::shared();
    backOff.check(peer);
    try {
        Accounts::requireLoginName(user);
        if (!pam) return Accounts::instance().check(user, password);
        Accounts::instance().checkPAM(user, password);
        return Accounts::hash(password);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        backOff.failed(peer);
        throw owned.release();
    }
}

void ConnectionCommands::changePassword(CommandTable& table, CommandWords& words) {
    table.requireLoggedIn();
    ConfigPassword::checkNew(words.word(1));
    std::string hash = Accounts::hash(words.word(1));
    Accounts::instance().changePassword(table.server().userName(), hash);
    table.setCredential(hash);
    table.server().ok("%s", "");
}

void ConnectionCommands::newAccount(CommandTable& table, CommandWords& words) {
    Accounts::instance().newAccount(words.word(1), words.word(2));
    table.server().ok("%s", "added");
}

void ConnectionCommands::system(CommandTable& table, CommandWords& words) {
    if (words.count() > 1) table.systemName = words.word(1);
    if (words.count() > 2) table.systemVersion = words.word(2);
    table.server().ok("%s", "");
}

void ConnectionCommands::user(CommandTable& table, CommandWords& words) {
    if (words.count() > 1 && ::strcasecmp(words.word(1).c_str(), "noID") != 0) table.clientUserId = words.word(1);
    if (words.count() > 2) table.clientUserName = words.word(2);
    if (!table.loggedIn()) {
        std::string name = table.systemName + "-";
        if (table.clientUserId != "unknown") name += table.clientUserId + "-";
        name += table.clientUserName;
        // the name becomes a directory of the logs: it must stay one name
        for (char& c : name)
            if (c == '/') c = '_';
        table.server().setUserName(name);
    }
    table.server().ok("%s", "");
}

void ConnectionCommands::quit(CommandTable& table, CommandWords& words) {
    log(3, "connection terminated by client");
    // The session is given back before the answer, so a client that goes on
    // at once with another connection (a resume) finds it free.
    table.server().closeSession();
    table.server().ok("%s", "");
    table.server().quit();
}

void ConnectionCommands::setProtocol(CommandTable& table, CommandWords& words) {
    long long level = 0;
    if (!words.integer(1, level)) throw new Exception("invalid");
    ServerPro& server = table.server();
    server.options().protocolLevel = static_cast<int>(level);
    if (level >= 2) {
        server.setShowRecorderOutput(true);
        server.setShowImageToolOutput(true);
    }
    server.ok("%s", "");
}

void ConnectionCommands::setShowCdrecord(CommandTable& table, CommandWords& words) {
    table.server().setShowRecorderOutput(true);
    table.server().ok("%s", "");
}

void ConnectionCommands::setShowMkisofs(CommandTable& table, CommandWords& words) {
    table.server().setShowImageToolOutput(true);
    table.server().ok("%s", "");
}

void ConnectionCommands::okOnly(CommandTable& table, CommandWords& words) {
    table.server().ok("%s", "");
}

void ConnectionCommands::noReply(CommandTable& table, CommandWords& words) {
    table.server().noReply();
}
