// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class CommandTable;
class CommandWords;

// The commands on the projects of a logged-in user: files below
// projectsDir/<user>/ that the client fills with saveProject and reads
// back with loadProject. A project name never leads out of the user's
// directory: it gets the same ".." check as every other name.
class ProjectCommands {
public:
    static void listProjects(CommandTable& table, CommandWords& words);
    static void loadProject(CommandTable& table, CommandWords& words);
    static void saveProject(CommandTable& table, CommandWords& words);

private:
    static std::string userDirectory(CommandTable& table);
    // userDirectory + "/" + name, name checked.
    static std::string projectPath(CommandTable& table, const std::string& name);
};
