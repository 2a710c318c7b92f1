// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/commands/ExportCommands.h"

#include <sys/stat.h>
#include <vector>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/File.h"
#include "engine/jobs/AudioPlayingTime.h"
#include "engine/commands/CommandTable.h"
#include "engine/commands/ServerPro.h"
#include "protocol/CommandWords.h"
#include "protocol/Md5Tree.h"
#include "protocol/NameEncoder.h"
#include "protocol/TreeSize.h"
#include "spool/Session.h"

namespace {

std::string lastComponent(const std::string& path) {
    return File(path.c_str()).getName().str();
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::string ExportCommands::exportPath(const std::string& path) {
    return Config::current().copyActiveValue("exportDir") + "/" + path;
}

void ExportCommands::list(CommandTable& table, CommandWords& words) {
    CommandTable::checkName(words.word(1));
    std::string dir = exportPath(words.word(1));
    std::vector<std::string> names;
    if (!File::listNames(dir, names)) throw new Exception("not a directory");
    ServerPro& server = table.server();
    for (const std::string& name : names) {
        std::string path = dir + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) continue;
        bool isDir = S_ISDIR(st.st_mode);
        std::string audio = isDir ? "" : AudioPlayingTime::textFor(path);
        server.reply("HINT", "%s %lld %s%s", isDir ? "d" : "f", static_cast<long long>(st.st_size),
                     NameEncoder::encode(name).c_str(), audio.c_str());
    }
    server.ok("%s", "list done");
}

void ExportCommands::stat(CommandTable& table, CommandWords& words) {
    CommandTable::checkName(words.word(1));
    std::string path = exportPath(words.word(1));
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw new Exception("does not exist");
    bool isDir = S_ISDIR(st.st_mode);
    std::string added = isDir ? TreeSize(path).text() : AudioPlayingTime::textFor(path);
    table.server().reply("HINT", "%s %lld%s", isDir ? "d" : "f", static_cast<long long>(st.st_size), added.c_str());
    table.server().ok("%s", "");
}

std::string ExportCommands::linkTarget(const std::string& path) {
    std::string target = exportPath(path);
    if (File::exists(target)) return target;
    if (lastComponent(path) != kVerifyJar)
        throw new Exception("The file %s does not exist on the server", path.c_str());
    Config& config = Config::current();
    target = config.getDefaultValue("exportDir").str() + "/" + kVerifyJar;
    if (File::exists(target)) return target;
    target = config.getDefaultValue("binDir").str() + "/" + kVerifyJar;
    if (File::exists(target)) return target;
    throw new Exception("The file %s does not exist on the server", target.c_str());
}

void ExportCommands::linkFile(CommandTable& table, CommandWords& words) {
    Session& session = table.requireSession();
    CommandTable::checkName(words.word(1));
    CommandTable::checkName(words.word(2));
    std::string target = File(linkTarget(words.word(1)).c_str()).str();
    ServerPro& server = table.server();
    session.checkLinks(words.word(2));
    if (words.word(3) == "md5") {
        Md5Tree tree([&server](int code, const std::string& text) {
            server.send(std::to_string(code) + " " + text + "\n", 10);
        });
        tree.send(target, words.word(2));
    }
    session.link(target, words.word(2));
    server.ok("%s", "file linked");
}

void ExportCommands::linkTrack(CommandTable& table, CommandWords& words) {
    Session& session = table.requireSession();
    CommandTable::checkName(words.word(1));
    std::string target = exportPath(words.word(1));
    if (!File::exists(target)) throw new Exception("Track %s does not exist on the server", words.word(1).c_str());
    // the second word names the track type; a name with an audio suffix
    // gives the type by its suffix
    std::string type = lower(words.word(2));
    std::string suffix = lower(lastComponent(words.word(1)));
    size_t dot = suffix.rfind('.');
    suffix = dot == std::string::npos ? "" : suffix.substr(dot + 1);
    if (type != "wav" && type != "mp3" && type != "ogg" && type != "iso" && type != "image")
        type = suffix == "mp3" || suffix == "ogg" ? suffix : "wav";
    session.addServerTrack(target, type);
    table.server().ok("%s", "track linked");
}
