// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

class CommandTable;
class CommandWords;

// The disc job commands: blank, burnSession (with "multi", "offline" and
// "--reserveWriterOffline"), createImage and readImage, each with its
// checks; the jobs themselves answer with their progress and final reply.
// burnCopy makes its checks and is answered "not supported" until disc
// copies are in place.
class JobCommands {
public:
    static void blank(CommandTable& table, CommandWords& words);
    static void burnSession(CommandTable& table, CommandWords& words);
    static void burnCopy(CommandTable& table, CommandWords& words);
    static void createImage(CommandTable& table, CommandWords& words);
    static void readImage(CommandTable& table, CommandWords& words);
};
