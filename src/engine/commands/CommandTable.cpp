// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/commands/CommandTable.h"

#include <iterator>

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

using F = CommandFacts;
using Log = CommandFacts::Log;
constexpr ProjectRecorder::Action kRecord = ProjectRecorder::Action::RECORD;
constexpr ProjectRecorder::Action kPerform = ProjectRecorder::Action::PERFORM;

// One row per command. The argument counts leave the command word out; a
// count outside them is refused with "error in command" unless the row
// names another refusal.
constexpr CommandTable::Row kRows[] = {
    // the connection
    {F("login").arguments(2).anonymous().secret(2).loggedAs(Log::ACCOUNT), ConnectionCommands::login},
    {F("changePassword").arguments(1).secret(1).loggedAs(Log::ACCOUNT), ConnectionCommands::changePassword},
    {F("newAccount").arguments(2).anonymous(), ConnectionCommands::newAccount},
    {F("client").anonymous(), ConnectionCommands::okOnly},
    {F("system").anonymous(), ConnectionCommands::system},
    {F("user").anonymous(), ConnectionCommands::user},
    {F("vm").anonymous(), ConnectionCommands::okOnly},
    {F("noop"), ConnectionCommands::okOnly},
    {F("quit"), ConnectionCommands::quit},
    {F("cancel"), ConnectionCommands::noReply},
    {F("setProtocol").arguments(1, "invalid").anonymous(), ConnectionCommands::setProtocol},
    {F("setShowCdrecord"), ConnectionCommands::setShowCdrecord},
    {F("setShowMkisofs"), ConnectionCommands::setShowMkisofs},
    // the spool session
    {F("newSession").arguments(0, 1), SessionCommands::newSession},
    {F("openSession").arguments(0, 1), SessionCommands::openSession},
    {F("closeSession"), SessionCommands::closeSession},
    {F("getSessionInfo").arguments(1, "in command %s"), SessionCommands::getSessionInfo},
    {F("listSessions"), SessionCommands::listSessions},
    {F("putFile").arguments(4).announcesData(2).loggedAs(Log::BULK), SessionCommands::putFile},
    {F("putFileStart").arguments(1, 2).loggedAs(Log::BULK), SessionCommands::putFileStart},
    {F("putFileContinue").arguments(1).announcesData(1).loggedAs(Log::BULK), SessionCommands::putFileContinue},
    {F("putFileEnd").arguments(2).loggedAs(Log::BULK), SessionCommands::putFileEnd},
    {F("putDummy").arguments(5), SessionCommands::putDummy},
    {F("putTrack").arguments(2).announcesData(2), SessionCommands::putTrack},
    {F("putLink").arguments(2).loggedAs(Log::BULK), SessionCommands::putLink},
    {F("mkdir").arguments(3).loggedAs(Log::BULK).inProject(kRecord), SessionCommands::mkdir},
    {F("remove").arguments(1), SessionCommands::remove},
    // the export directory
    {F("linkFile").arguments(2, 3), ExportCommands::linkFile},
    {F("linkTrack").arguments(2), ExportCommands::linkTrack},
    {F("list").arguments(1).inProject(kPerform), ExportCommands::list},
    {F("stat").arguments(1), ExportCommands::stat},
    // projects
    {F("listProjects"), ProjectCommands::listProjects},
    {F("loadProject").arguments(1), ProjectCommands::loadProject},
    {F("saveProject").arguments(1), ProjectCommands::saveProject},
    // the editing words a project records; no commands of their own
    {F("add").inProject(kRecord), nullptr},
    {F("boot").inProject(kRecord), nullptr},
    {F("medium").inProject(kRecord), nullptr},
    {F("mv").inProject(kRecord), nullptr},
    {F("rm").inProject(kRecord), nullptr},
    {F("type").inProject(kRecord), nullptr},
    // the job options
    {F("resetOptions"), OptionCommands::resetOptions},
    {F("setAcceptKey").arguments(1, "setAcceptKey <key>").secret(1).whileJobWaits(JobAnswer::USE_KEY),
     OptionCommands::setAcceptKey},
    {F("setWriteProtection").arguments(1, "setWriteProtection <key>").secret(1), OptionCommands::setWriteProtection},
    {F("setVolumeID").arguments(1, "setVolumeID <ID>"), OptionCommands::setVolumeID},
    {F("setBootImage").arguments(1, "setBootImage <filename>"), OptionCommands::setBootImage},
    {F("setWriter"), OptionCommands::setWriter},
    {F("setProjectInfo").arguments(4, "setProjectInfo <from> <to> <label> <contents>"), OptionCommands::setProjectInfo},
    {F("setMedium").arguments(1, "setMedium [CD-R | CD-RW | DVD-RW | DVD-R | DVD+RW | DVD+R]"),
     OptionCommands::setMedium},
    {F("setCopies").arguments(1, "missing or invalid argument"), OptionCommands::setCopies},
    {F("setSpeed").arguments(1, "missing or invalid argument"), OptionCommands::setSpeed},
    {F("setVerify"), OptionCommands::setVerify},
    {F("setOverburn"), OptionCommands::setOverburn},
    {F("setWaitForEmptyCD"), OptionCommands::setWaitForEmptyCD},
    // a waiting job's answers; outside a job no reply at all
    {F("setAcceptEmptyCD").whileJobWaits(JobAnswer::USE_BLANK_DISC), ConnectionCommands::noReply},
    {F("setAcceptKey2").secret(1).whileJobWaits(JobAnswer::USE_KEY), ConnectionCommands::noReply},
    {F("setAcceptMedium").whileJobWaits(JobAnswer::USE_MEDIUM_IN_WRITER), ConnectionCommands::noReply},
    {F("setAcceptWithoutUserID").whileJobWaits(JobAnswer::USE_WITHOUT_USER_ID), ConnectionCommands::noReply},
    // the flags
    {F("setBlankTOC"), OptionCommands::setFlag},
    {F("setBurnOffline").whileJobWaits(JobAnswer::GO_OFFLINE), OptionCommands::setFlag},
    {F("setCloseCD"), OptionCommands::setFlag},
    {F("setDAO"), OptionCommands::setFlag},
    {F("setDVDVideo"), OptionCommands::setFlag},
    {F("setFormat"), OptionCommands::setFlag},
    {F("setHFS"), OptionCommands::setFlag},
    {F("setHideContents"), OptionCommands::setFlag},
    {F("setJoliet"), OptionCommands::setFlag},
    {F("setLaserOff"), OptionCommands::setFlag},
    {F("setRejectEmptyCD"), OptionCommands::setFlag},
    {F("setRejectWithoutUserID"), OptionCommands::setFlag},
    {F("setRockRidge"), OptionCommands::setFlag},
    // the disc jobs
    {F("blank"), JobCommands::blank},
    {F("burnSession"), JobCommands::burnSession},
    {F("burnCopy"), JobCommands::burnCopy},
    {F("createImage"), JobCommands::createImage},
    {F("readImage"), JobCommands::readImage},
};

}  // namespace

CommandTable::CommandTable(ServerPro& server) : server_(server) {}

Store& CommandTable::store() {
    return Store::instance();
}

CommandTable::Rows CommandTable::rows() {
    return {std::begin(kRows), std::end(kRows)};
}

// Compares the word with the rows in order and gives null for an unknown one. A row found may
// still have no handler, as "add" and "boot" do, so callers that want to run it must test both.
const CommandTable::Row* CommandTable::find(const std::string& word) {
    for (const Row& row : kRows)
        if (row.facts.is(word)) return &row;
    return nullptr;
}

// The pointer leads into the constant table, so it stays good for the whole run and nobody frees
// it.
const CommandFacts* CommandTable::factsOf(const std::string& word) {
    const Row* row = find(word);
    return row != nullptr ? &row->facts : nullptr;
}

// Takes one command line from parsing to its end: the line is logged, runEntry() decides and runs,
// and announced data still left is skipped. An Exception* goes on to the caller once that skipping
// is done.
void CommandTable::dispatch(const char* line) {
    server_.countCommand();
    // The protocol level and the UTF-8 setting are read anew for each line, so a change made by
    // one command counts from the next line on.
    CommandWords words(line, server_.options().protocolLevel, Config::current().mkisofsUTF8());
    const Row* row = words.count() == 0 ? nullptr : find(words.command());
    // Only the first unknown command of a connection is logged.
    bool logged = words.count() == 0 || (row != nullptr && row->handler != nullptr) || server_.countUnknownCommand();
    // The condition above reaches countUnknownCommand() only for a word without a handler, so
    // empty lines and commands that can run do not touch that count. The line is logged before the
    // command runs, so one that fails has its entry too.
    if (logged) {
        CommandLogText logText(words, row != nullptr ? &row->facts : nullptr, server_.firstSecretWord(words));
        log(logText.level(), logText.text());
    }
    // Taken before runEntry(), which may refuse the command before any handler sees it. The
    // client's data follows the line even then, and left in the stream it would be read as
    // commands.
    announced_ = row != nullptr ? row->facts.announcedBytes(words) : 0;
    try {
        runEntry(words, row, logged);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        // The skip comes before the exception is passed on, so the input already stands behind the
        // data when the caller deals with the failure. Should the skip itself throw, owned deletes
        // the first exception and the new one goes up.
        skipAnnouncedData();
        throw owned.release();
    }
    skipAnnouncedData();
}

void CommandTable::skipAnnouncedData() {
    if (announced_ > 0) server_.commandInput().skip(static_cast<long>(announced_));
    // Back to zero, so that a second call skips nothing more.
    announced_ = 0;
}

// The order of the checks matters: permission first, then an open project, then empty and unknown
// commands, then the argument count, and the handler last.
void CommandTable::runEntry(CommandWords& words, const Row* row, bool logged) {
    // With anonymousUse off and nobody logged in, "login" passes but "list" is refused, and so are
    // an empty line and an unknown word, because they have no row to allow them.
    if (!loggedIn() && !Config::current().getActiveBoolean("anonymousUse") && (row == nullptr || !row->facts.isAnonymous()))
        throw new Exception("Anonymous use is not permitted.");
    // A recorded line ends here, before its arguments are counted. "mkdir" has a handler as well,
    // but with a project open it is recorded and not run.
    if (recorded(words, row)) return;
    if (words.count() == 0) throw new Exception("empty command");
    // The editing words without a handler, such as "add", get here when no project is open and are
    // treated like a word that has no row.
    if (row == nullptr || row->handler == nullptr) {
        server_.recordUnknownCommand();
        // logged is true here only for the unknown command that dispatch() let into the log, which
        // is reported by exception. Later ones get the same text straight from err() and
        // dispatch() returns normally.
        if (logged) throw new Exception("unknown command");
        server_.err("%s", "unknown command");
        return;
    }
    // Must come before the handler, which can then rely on the number of words its row promises.
    row->facts.checkCount(words);
    row->handler(*this, words);
}

// True when the line was taken into the open project and answered, so that nothing is left to run;
// false when the command has still to be carried out.
bool CommandTable::recorded(const CommandWords& words, const Row* row) {
    if (!project_.isOpen()) return false;
    // An empty line or unknown word has no row and counts as END_AND_PERFORM: it closes the
    // project, and runEntry() then refuses it.
    switch (row != nullptr ? row->facts.projectAction() : ProjectRecorder::Action::END_AND_PERFORM) {
    case ProjectRecorder::Action::RECORD:
        // The line is kept whole, not as split words, and the client gets an ok with no text.
        project_.record(words.line());
        server_.ok("%s", "");
        return true;
    // The project stays open, so "list" can be used in the middle of editing.
    case ProjectRecorder::Action::PERFORM: return false;
    // Closed before the command runs, so the handler no longer finds the project open.
    case ProjectRecorder::Action::END_AND_PERFORM: project_.close(); return false;
    }
    return false;
}

// ------------------------------------------------------------ common checks

void CommandTable::requireLoggedIn() const {
    // Stricter than the check in runEntry(): it asks for a login even where anonymousUse is on.
    if (!loggedIn()) throw new Exception("Not logged in.");
}

// Turns a missing session into an exception, so handlers can work with the reference without a
// null test.
Session& CommandTable::requireSession() {
    Session* session = server_.session();
    if (session == nullptr) throw new Exception("no open session");
    return *session;
}

// Handlers get a parsed number or an exception, never the 0 that value starts with. The refusal
// has the same text as a wrong argument count.
long long CommandTable::integerArgument(const CommandWords& words, int i) {
    long long value = 0;
    if (!words.integer(i, value)) throw new Exception("error in command");
    return value;
}

// Like integerArgument(), but for a word in base eight: "755" gives 493.
long long CommandTable::octalArgument(const CommandWords& words, int i) {
    long long value = 0;
    if (!words.octal(i, value)) throw new Exception("error in command");
    return value;
}

// There is no result to test, so a refused name can reach the handler only as an exception.
void CommandTable::checkName(const std::string& name) {
    NameCheck::check(name);
}

// Without a login the name gets a colon in front: "guest" becomes ":guest", which keeps it apart
// from an account called "guest".
std::string CommandTable::owner() const {
    return loggedIn() ? server_.userName() : ":" + server_.userName();
}
