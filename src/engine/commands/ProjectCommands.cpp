// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/commands/ProjectCommands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "engine/commands/CommandTable.h"
#include "engine/commands/ServerPro.h"
#include "protocol/CommandWords.h"
#include "protocol/NameEncoder.h"
#include "spool/Session.h"
#include "spool/Store.h"

// Keeps each user's projects as plain files in one directory per user and lists, reads back or
// opens them for writing. The path is built from the active projectsDir and the user name, so the
// handlers ask for a login before they build it. Loading and saving share the connection's one
// open project, which both close before they go on. Errors leave as thrown Exception pointers, and
// the final ok line marks success.
std::string ProjectCommands::userDirectory(CommandTable& table) {
    return Config::current().copyActiveValue("projectsDir") + "/" + table.server().userName();
}

// A name that is empty or made of slashes alone, such as "//", would give the user's directory
// itself instead of a file in it, so it is refused.
std::string ProjectCommands::projectPath(CommandTable& table, const std::string& name) {
    CommandTable::checkName(name);
    if (name.empty() || name.find_first_not_of('/') == std::string::npos) throw new Exception("error in command");
    return userDirectory(table) + "/" + name;
}

void ProjectCommands::listProjects(CommandTable& table, CommandWords& words) {
    table.requireLoggedIn();
    std::string dir = userDirectory(table);
    std::vector<std::string> names;
    if (!File::listNames(dir, names)) throw new Exception("Cannot open the directory %s", dir.c_str());
    Store& store = CommandTable::store();
    ServerPro& server = table.server();
    // The counts below come from info files, and that of the open session may lag behind until
    // this call.
    server.writeSessionInfo();
    for (const std::string& name : names) {
        // Reset for each project, so one without a stored session cannot show the counts of the
        // project before it.
        int files = 0, tracks = 0;
        long long sizeKB = 0;
        std::string session = store.spoolDir().str() + "/" + Store::sessionName(table.owner(), name);
        Session::readPreviousSession(File(session.c_str()), files, tracks, sizeKB);
        struct stat st;
        // A file that cannot be examined is still listed, with time 0.
        long long modified = ::stat((dir + "/" + name).c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : 0;
        server.reply("HINT", "%s %d %d %d %d", NameEncoder::encode(name).c_str(), files, tracks,
                     static_cast<int>(sizeKB), static_cast<int>(modified));
    }
    server.ok("%s", "");
}

void ProjectCommands::loadProject(CommandTable& table, CommandWords& words) {
    table.requireLoggedIn();
    // A project still being saved on this connection is closed before any file is read, as it may
    // be the same one.
    table.project().close();
    std::string path = projectPath(table, words.word(1));
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) throw new Exception("Cannot open %s", path.c_str());
    // Closes the file on every way out, also when a reply throws.
    std::unique_ptr<FILE, int (*)(FILE*)> owned(file, std::fclose);
    ServerPro& server = table.server();
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        // Cuts at the first CR or LF, so "abc\r\n" is sent as "abc"; a last line without a line
        // end stays whole.
        line[std::strcspn(line, "\r\n")] = '\0';
        server.reply("HINT", "%s", line);
    }
    server.ok("%s", "");
}

void ProjectCommands::saveProject(CommandTable& table, CommandWords& words) {
    table.requireLoggedIn();
    table.project().close();
    std::string path = projectPath(table, words.word(1));
    // The project stays open after the reply; the next loadProject or saveProject closes it.
    if (!table.project().open(path)) throw new Exception("Cannot open %s", path.c_str());
    logf3("project %s started", LogText::printable(words.word(1)).c_str());
    table.server().ok("%s", "");
}
