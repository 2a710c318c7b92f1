// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class CommandTable;
class CommandWords;

// The commands on the export directory, the files the server offers: list
// and stat show them, linkFile and linkTrack put them into the session as
// symbolic links (or converted tracks) without an upload.
class ExportCommands {
public:
    static constexpr const char* kVerifyJar = "MD5Verify.jar";

    static void list(CommandTable& table, CommandWords& words);
    static void stat(CommandTable& table, CommandWords& words);
    static void linkFile(CommandTable& table, CommandWords& words);
    static void linkTrack(CommandTable& table, CommandWords& words);

private:
    // exportDir + "/" + path.
    static std::string exportPath(const std::string& path);
    // The file linkFile links: the export file, or for the verifier jar
    // the built-in export and binary directories. Throws "The file ...
    // does not exist on the server".
    static std::string linkTarget(const std::string& path);
};
