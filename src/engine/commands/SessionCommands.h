// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

class CommandTable;
class CommandWords;

// The commands on the connection's spool session: opening and closing it,
// the stored counts, and everything that puts files, directories and
// tracks into it.
class SessionCommands {
public:
    static void newSession(CommandTable& table, CommandWords& words);
    static void openSession(CommandTable& table, CommandWords& words);
    static void closeSession(CommandTable& table, CommandWords& words);
    static void getSessionInfo(CommandTable& table, CommandWords& words);
    static void listSessions(CommandTable& table, CommandWords& words);
    static void putFile(CommandTable& table, CommandWords& words);
    static void putFileStart(CommandTable& table, CommandWords& words);
    static void putFileContinue(CommandTable& table, CommandWords& words);
    static void putFileEnd(CommandTable& table, CommandWords& words);
    static void putDummy(CommandTable& table, CommandWords& words);
    static void putTrack(CommandTable& table, CommandWords& words);
    // putLink NAME TARGET: a symbolic link of the client, kept as a link on
    // the disc (Rock Ridge) and never followed by the server.
    static void putLink(CommandTable& table, CommandWords& words);
    static void mkdir(CommandTable& table, CommandWords& words);
    static void remove(CommandTable& table, CommandWords& words);

private:
    static void startSession(CommandTable& table, CommandWords& words, bool isNew);
    // An announced byte count: a whole number from 0.
    static long long sizeArgument(const CommandWords& words, int i);
};
