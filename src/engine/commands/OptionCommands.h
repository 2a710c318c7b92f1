// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Declares stateless command handlers with one shared signature: the command table leads to the
// connection and the words hold the command's arguments. Nothing is kept in the class, so whatever
// a handler changes must live in objects reached through those two references.
class CommandTable;
// References are all this header uses, so these declarations spare its users the two full headers.
class CommandWords;

// The set... commands, which fill the job options of the connection, and
// resetOptions.
class OptionCommands {
public:
    // The same signature as the setters lets one function pointer type hold any handler here.
    static void resetOptions(CommandTable& table, CommandWords& words);
    static void setAcceptKey(CommandTable& table, CommandWords& words);
    static void setWriteProtection(CommandTable& table, CommandWords& words);
    static void setVolumeID(CommandTable& table, CommandWords& words);
    static void setBootImage(CommandTable& table, CommandWords& words);
    static void setWriter(CommandTable& table, CommandWords& words);
    static void setProjectInfo(CommandTable& table, CommandWords& words);
    static void setMedium(CommandTable& table, CommandWords& words);
    static void setCopies(CommandTable& table, CommandWords& words);
    static void setSpeed(CommandTable& table, CommandWords& words);
    static void setVerify(CommandTable& table, CommandWords& words);
    static void setOverburn(CommandTable& table, CommandWords& words);
    static void setWaitForEmptyCD(CommandTable& table, CommandWords& words);
    // The flag of the command's name := 1.
    static void setFlag(CommandTable& table, CommandWords& words);
};
