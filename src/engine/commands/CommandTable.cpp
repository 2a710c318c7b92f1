// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/commands/CommandTable.h"

#include <strings.h>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "engine/commands/ConnectionCommands.h"
#include "engine/commands/ExportCommands.h"
#include "engine/commands/JobCommands.h"
#include "engine/commands/OptionCommands.h"
#include "engine/commands/ProjectCommands.h"
#include "engine/commands/ServerPro.h"
#include "engine/commands/SessionCommands.h"
#include "net/InputStream.h"
#include "protocol/CommandLogText.h"
#include "protocol/CommandWords.h"
#include "protocol/NameCheck.h"
#include "spool/Store.h"

namespace {

struct Entry {
    const char* word;
    CommandTable::Handler handler;
};

// The data commands and the word that announces their bytes.
struct DataCommand {
    const char* word;
    int sizeWord;
};
const DataCommand kDataCommands[] = {{"putFile", 2}, {"putFileContinue", 1}, {"putTrack", 2}};

long long announcedBytesOf(const CommandWords& words) {
    long long size = 0;
    for (const DataCommand& command : kDataCommands)
        if (words.is(command.word) && words.integer(command.sizeWord, size) && size > 0) return size;
    return 0;
}

// Commands an anonymous client may send when the server wants a login.
const char* const kAnonymousCommands[] = {"client", "login", "newAccount", "setProtocol", "system", "user", "vm"};

const Entry kEntries[] = {
    {"login", ConnectionCommands::login},
    {"changePassword", ConnectionCommands::changePassword},
    {"newAccount", ConnectionCommands::newAccount},
    {"client", ConnectionCommands::okOnly},
    {"system", ConnectionCommands::system},
    {"user", ConnectionCommands::user},
    {"vm", ConnectionCommands::okOnly},
    {"noop", ConnectionCommands::okOnly},
    {"quit", ConnectionCommands::quit},
    {"cancel", ConnectionCommands::noReply},
    {"setProtocol", ConnectionCommands::setProtocol},
    {"setShowCdrecord", ConnectionCommands::setShowCdrecord},
    {"setShowMkisofs", ConnectionCommands::setShowMkisofs},
    {"newSession", SessionCommands::newSession},
    {"openSession", SessionCommands::openSession},
    {"closeSession", SessionCommands::closeSession},
    {"getSessionInfo", SessionCommands::getSessionInfo},
    {"listSessions", SessionCommands::listSessions},
    {"putFile", SessionCommands::putFile},
    {"putFileStart", SessionCommands::putFileStart},
    {"putFileContinue", SessionCommands::putFileContinue},
    {"putFileEnd", SessionCommands::putFileEnd},
    {"putDummy", SessionCommands::putDummy},
    {"putTrack", SessionCommands::putTrack},
    {"putLink", SessionCommands::putLink},
    {"mkdir", SessionCommands::mkdir},
    {"remove", SessionCommands::remove},
    {"linkFile", ExportCommands::linkFile},
    {"linkTrack", ExportCommands::linkTrack},
    {"list", ExportCommands::list},
    {"stat", ExportCommands::stat},
    {"listProjects", ProjectCommands::listProjects},
    {"loadProject", ProjectCommands::loadProject},
    {"saveProject", ProjectCommands::saveProject},
    {"resetOptions", OptionCommands::resetOptions},
    {"setAcceptKey", OptionCommands::setAcceptKey},
    {"setWriteProtection", OptionCommands::setWriteProtection},
    {"setVolumeID", OptionCommands::setVolumeID},
    {"setBootImage", OptionCommands::setBootImage},
    {"setWriter", OptionCommands::setWriter},
    {"setProjectInfo", OptionCommands::setProjectInfo},
    {"setMedium", OptionCommands::setMedium},
    {"setCopies", OptionCommands::setCopies},
    {"setSpeed", OptionCommands::setSpeed},
    {"setVerify", OptionCommands::setVerify},
    {"setOverburn", OptionCommands::setOverburn},
    {"setWaitForEmptyCD", OptionCommands::setWaitForEmptyCD},
    {"setAcceptEmptyCD", ConnectionCommands::noReply},
    {"setAcceptKey2", ConnectionCommands::noReply},
    {"setAcceptMedium", ConnectionCommands::noReply},
    {"setAcceptWithoutUserID", ConnectionCommands::noReply},
    {"setBlankTOC", OptionCommands::setFlag},
    {"setBurnOffline", OptionCommands::setFlag},
    {"setCloseCD", OptionCommands::setFlag},
    {"setDAO", OptionCommands::setFlag},
    {"setDVDVideo", OptionCommands::setFlag},
    {"setFormat", OptionCommands::setFlag},
    {"setHFS", OptionCommands::setFlag},
    {"setHideContents", OptionCommands::setFlag},
    {"setJoliet", OptionCommands::setFlag},
    {"setLaserOff", OptionCommands::setFlag},
    {"setRejectEmptyCD", OptionCommands::setFlag},
    {"setRejectWithoutUserID", OptionCommands::setFlag},
    {"setRockRidge", OptionCommands::setFlag},
    // the disc jobs
    {"blank", JobCommands::blank},
    {"burnSession", JobCommands::burnSession},
    {"burnCopy", JobCommands::burnCopy},
    {"createImage", JobCommands::createImage},
    {"readImage", JobCommands::readImage},
};

bool same(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

CommandTable::CommandTable(ServerPro& server) : server_(server) {}

Store& CommandTable::store() {
    return Store::instance();
}

CommandTable::Handler CommandTable::find(const std::string& word) {
    for (const Entry& entry : kEntries)
        if (same(word, entry.word)) return entry.handler;
    return nullptr;
}

void CommandTable::dispatch(const char* line) {
    server_.countCommand();
    CommandWords words(line, server_.options().protocolLevel, Config::current().mkisofsUTF8());
    Handler handler = words.count() == 0 ? nullptr : find(words.command());
    // Only the first unknown command of a connection is logged.
    bool logged = words.count() == 0 || handler != nullptr || server_.countUnknownCommand();
    if (logged) {
        CommandLogText logText(words);
        log(logText.level(), logText.text());
    }
    announced_ = announcedBytesOf(words);
    try {
        runEntry(words, handler, logged);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        skipAnnouncedData();
        throw owned.release();
    }
    skipAnnouncedData();
}

long long CommandTable::announcedBytes(const char* line) {
    return announcedBytesOf(CommandWords(line, server_.options().protocolLevel, Config::current().mkisofsUTF8()));
}

void CommandTable::skipAnnouncedData() {
    if (announced_ > 0) server_.commandInput().skip(static_cast<long>(announced_));
    announced_ = 0;
}

void CommandTable::runEntry(CommandWords& words, Handler handler, bool logged) {
    if (!loggedIn() && !Config::current().getActiveBoolean("anonymousUse")) {
        bool allowed = false;
        for (const char* word : kAnonymousCommands) allowed = allowed || words.is(word);
        if (!allowed) throw new Exception("Anonymous use is not permitted.");
    }
    if (recorded(words)) return;
    if (words.count() == 0) throw new Exception("empty command");
    if (handler == nullptr) {
        server_.recordUnknownCommand();
        if (logged) throw new Exception("unknown command");
        server_.err("%s", "unknown command");
        return;
    }
    handler(*this, words);
}

bool CommandTable::recorded(const CommandWords& words) {
    if (!project_.isOpen()) return false;
    switch (ProjectRecorder::actionFor(words.command())) {
    case ProjectRecorder::Action::RECORD:
        project_.record(words.line());
        server_.ok("%s", "");
        return true;
    case ProjectRecorder::Action::PERFORM: return false;
    case ProjectRecorder::Action::END_AND_PERFORM: project_.close(); return false;
    }
    return false;
}

// ------------------------------------------------------------ common checks

void CommandTable::requireLoggedIn() const {
    if (!loggedIn()) throw new Exception("Not logged in.");
}

Session& CommandTable::requireSession() {
    Session* session = server_.session();
    if (session == nullptr) throw new Exception("no open session");
    return *session;
}

void CommandTable::requireCount(const CommandWords& words, int least, int most) {
    if (words.count() < least || words.count() > most) throw new Exception("error in command");
}

long long CommandTable::integerArgument(const CommandWords& words, int i) {
    long long value = 0;
    if (!words.integer(i, value)) throw new Exception("error in command");
    return value;
}

long long CommandTable::octalArgument(const CommandWords& words, int i) {
    long long value = 0;
    if (!words.octal(i, value)) throw new Exception("error in command");
    return value;
}

void CommandTable::checkName(const std::string& name) {
    NameCheck::check(name);
}

std::string CommandTable::owner() const {
    return loggedIn() ? server_.userName() : ":" + server_.userName();
}
