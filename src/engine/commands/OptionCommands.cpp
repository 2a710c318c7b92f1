// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/commands/OptionCommands.h"

#include <strings.h>

#include "config/Config.h"
#include "config/MediumTable.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "engine/commands/CommandTable.h"
#include "engine/commands/ServerPro.h"
#include "protocol/CommandWords.h"
#include "protocol/JobOptions.h"

namespace {

std::string cut(const std::string& text) {
    return text.substr(0, JobOptions::kMaxKeyLength);
}

void done(CommandTable& table) {
    table.server().ok("%s", "");
}

}  // namespace

void OptionCommands::resetOptions(CommandTable& table, CommandWords& words) {
    table.server().options().resetKeepingLevel();
    done(table);
}

void OptionCommands::setAcceptKey(CommandTable& table, CommandWords& words) {
    JobOptions& options = table.server().options();
    options.acceptKey = cut(words.word(1));
    options.writeProtectionKey = options.acceptKey;
    done(table);
}

void OptionCommands::setWriteProtection(CommandTable& table, CommandWords& words) {
    table.server().options().writeProtectionKey = cut(words.word(1));
    done(table);
}

void OptionCommands::setVolumeID(CommandTable& table, CommandWords& words) {
    table.server().options().volumeID = cut(words.word(1));
    done(table);
}

void OptionCommands::setBootImage(CommandTable& table, CommandWords& words) {
    const std::string& file = words.word(1);
    CommandTable::checkName(file);
    size_t start = file.find_first_not_of('/');
    table.server().options().bootImage = start == std::string::npos ? "" : file.substr(start);
    done(table);
}

void OptionCommands::setWriter(CommandTable& table, CommandWords& words) {
    table.server().options().writer = words.word(1);
    done(table);
}

void OptionCommands::setProjectInfo(CommandTable& table, CommandWords& words) {
    JobOptions& options = table.server().options();
    options.projectFrom = words.word(1);
    options.projectTo = words.word(2);
    options.projectLabel = words.word(3);
    options.projectContents = words.word(4);
    done(table);
}

void OptionCommands::setMedium(CommandTable& table, CommandWords& words) {
    const std::string& type = words.word(1);
    // a written CD needs no check; any other type is the DVD layer's to judge
    const MediumTable::Row* medium = MediumTable::byName(type);
    if (medium == nullptr || medium->isDvd() || !medium->writable) table.server().checkMedium(type);
    table.server().options().medium = type;
    done(table);
}

void OptionCommands::setCopies(CommandTable& table, CommandWords& words) {
    long long copies = 0;
    if (!words.integer(1, copies) || copies < 1 || copies > Config::current().maxCopies())
        throw new Exception("missing or invalid argument");
    table.server().options().copies = static_cast<int>(copies);
    logf4("OptionCommands::setCopies() copies = %d", static_cast<int>(copies));
    done(table);
}

void OptionCommands::setSpeed(CommandTable& table, CommandWords& words) {
    long long speed = 0;
    // a negative speed means nothing to the writing tools
    if (!words.integer(1, speed) || speed < 0) throw new Exception("missing or invalid argument");
    long long highest = Config::current().maxSpeed();
    int stored = static_cast<int>(speed < highest ? speed : highest);
    table.server().options().speed = stored;
    logf4("OptionCommands::setSpeed() speed = %d", stored);
    done(table);
}

void OptionCommands::setVerify(CommandTable& table, CommandWords& words) {
    if (Config::current().getActiveInt("verify") < 1) throw new Exception("not supported");
    table.server().options().verify = 1;
    done(table);
}

void OptionCommands::setOverburn(CommandTable& table, CommandWords& words) {
    table.server().options().overburn = Config::current().getActiveBoolean("overburnSupport") ? 1 : 0;
    done(table);
}

void OptionCommands::setWaitForEmptyCD(CommandTable& table, CommandWords& words) {
    JobOptions& options = table.server().options();
    options.acceptKey.clear();
    options.rejectWithoutUserID = 1;
    done(table);
}

void OptionCommands::setFlag(CommandTable& table, CommandWords& words) {
    JobOptions& o = table.server().options();
    struct Flag {
        const char* command;
        int& flag;
    } flags[] = {
        {"setBlankTOC", o.blankTOC},
        {"setBurnOffline", o.offline},
        {"setCloseCD", o.closeCD},
        {"setDAO", o.dao},
        {"setDVDVideo", o.dvdVideo},
        {"setFormat", o.format},
        {"setHFS", o.hfs},
        {"setHideContents", o.hideContents},
        {"setJoliet", o.joliet},
        {"setLaserOff", o.laserOff},
        {"setRejectEmptyCD", o.rejectEmptyCD},
        {"setRejectWithoutUserID", o.rejectWithoutUserID},
        {"setRockRidge", o.rockRidge},
    };
    for (Flag& f : flags)
        if (words.is(f.command)) f.flag = 1;
    done(table);
}
