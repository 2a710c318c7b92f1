// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/steps/MediumInspection.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "config/Config.h"
#include "config/DeviceRecord.h"
#include "config/MediumTable.h"
#include "config/ToolPath.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "core/Process.h"
#include "core/TextMatch.h"
#include "engine/steps/Cdrecord.h"
#include "engine/steps/MediumInfo.h"
#include "engine/commands/ServerPro.h"
#include "engine/steps/ToolTimeouts.h"
#include "engine/writers/WriterEntry.h"

namespace {

// Finds out what disc a drive holds by running command-line tools as child processes and reading
// their output line by line, then decides whether the waiting job may use it. Findings pass
// between the steps through the writer's medium record, so their order counts: identification
// settles the type, which readTOC() consults before it sets the blank state, and readTOC() finds
// the session start that readISOHeader() hands to the verifier. isMediumOK() keeps this order and
// stops at the first rule that decides. A refusal goes through refuse(), which puts the question
// and opens the tray.
const char* const kNoDiscClass = "Server::noDisc()";
const char* const kKeyPrefix = "Key: ";
const char* const kPreparerPrefix = "preparer ID = ";
constexpr int kMaxNoDeviceTries = 30;
const char* const kVerifierTimeout = "KVXverify timeout";

// The limit is fetched anew for each wait, so one put in force by a ToolTimeouts::Override applies
// here too.
int toolLimit() {
    return ToolTimeouts::current().tool;
}
// Case is ignored, so "key: " passes as well. The prefix has the same length either way, which
// lets userIdOf() start right behind it.
bool hasKeyPrefix(const std::string& text) {
    return ::strncasecmp(text.c_str(), kKeyPrefix, std::strlen(kKeyPrefix)) == 0;
}

}  // namespace

MediumInspection::MediumInspection(ServerPro& server) : JobStep(server) {}

MediumInspection::MediumInspection(ServerPro& server, int writerIndex) : JobStep(server, writerIndex) {}

// ------------------------------------------------------------ the drive

void MediumInspection::runRecorder(const char* arguments) const {
    Cdrecord recorder(config_, index_, nullptr);
    recorder.addArgs(arguments);
    recorder.run(toolLimit(), Cdrecord::kTimeoutText);
}

// Each round asks the drive once and either settles the answer or goes round again. A missing
// device, a closed empty tray in the first round and a drive still becoming ready each use up one
// try, so with tries = 1 a closed empty tray gives 1 without being opened.
int MediumInspection::noDisc(bool ejectWhenEmpty, int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        Cdrecord recorder(config_, index_, nullptr);
        recorder.addArgs("-inq -V");
        int result = recorder.run(toolLimit(), Cdrecord::kTimeoutText);
        if (recorder.deviceMissing()) {
            scsiReload();
            eject();
            continue;
        }
        debugf(kNoDiscClass, "1 %d", result);
        // An exit code of 0 is not enough: the drive must also report itself ready.
        if (result == 0 && recorder.unitReadyOk()) return 0;
        debug(kNoDiscClass, "2");
        if (recorder.unitNoMedium() && recorder.trayIsClosed()) {
            // Only the first round gives a closed empty tray a second chance, one second later.
            // From the second round on the report is believed and the tray may be opened.
            if (attempt == 0) {
                debug(kNoDiscClass, "5");
                ::sleep(1);
                continue;
            }
            // an open tray shows the user that a disc is wanted
            if (ejectWhenEmpty) eject();
        }
        debug(kNoDiscClass, "3");
        // A drive that is still becoming ready does not count as empty. With the default of 20
        // tries these pauses add up to 40 seconds at most.
        if (recorder.unitBecomingReady()) {
            debug(kNoDiscClass, "4");
            ::sleep(2);
            continue;
        }
        return 1;
    }
    // The tries ran out without a ready disc, which counts as no disc.
    return 1;
}

// After the gate has run, the drive is probed up to 30 times, one second apart and with no pause
// before the first, until the device is no longer missing. Running out of probes raises no error
// here; noDisc() asks the drive again in its next round, if it has one left.
void MediumInspection::scsiReload() {
    if (device().rawDevice.indexOf("scd0") < 0) return;
    log(3, "running KVXrootGate -scsi...");
    String gatePath = ToolPath::programPath(config_, "rootGate");
    Process gate(gatePath.cText());
    gate.addPlainArg("-scsi");
    gate.run();
    for (int attempt = 0; attempt < kMaxNoDeviceTries; ++attempt) {
        if (attempt > 0) ::sleep(1);
        Cdrecord recorder(config_, index_, nullptr);
        recorder.addArgs("-inq -V");
        recorder.run(toolLimit(), Cdrecord::kTimeoutText);
        if (!recorder.deviceMissing()) break;
    }
    log(3, "running KVXrootGate -scsi... done");
}

void MediumInspection::load() {
    runRecorder("-load");
}

// Asks for the tray's state first and sends no eject command when it is already open.
void MediumInspection::eject() {
    Cdrecord inquiry(config_, index_, nullptr);
    inquiry.addArgs("-inq -V");
    inquiry.run(toolLimit(), Cdrecord::kTimeoutText);
    if (inquiry.trayIsOpen()) return;
    runRecorder("-eject");
}

void MediumInspection::ejectReader() {
    runRecorder("-eject");
}

// ------------------------------------------------------------ the disc

void MediumInspection::readATIP() {
    log(5, "Server::readATIP()");
    // Unlike the other recorder runs here, this one is given the medium record; identifyCD() reads
    // erasable from it right after the call.
    Cdrecord recorder(config_, index_, &medium());
    copyOutput(recorder);
    recorder.addPlainArg("-atip");
    recorder.run(toolLimit(), Cdrecord::kTimeoutText);
}

void MediumInspection::readMultiSession() {
    Cdrecord recorder(config_, index_, nullptr);
    copyOutput(recorder);
    recorder.addPlainArg("-msinfo");
    recorder.start(nullptr, false);
    recorder.closeStdin();
    int start = 0;
    int next = 0;
    // Only the first line is parsed. "11702,18000" gives a session start of 11702 and a next
    // writable block of 18000; a line of another form, or no output, leads to 0 for both.
    bool found = parseMultiSession(recorder.readLineOrStop(toolLimit(), Cdrecord::kTimeoutText), start, next);
    // The rest of the output is read to its end before the result is collected, so the tool is not
    // left writing into a pipe that nobody empties.
    while (recorder.readLineOrStop(toolLimit(), Cdrecord::kTimeoutText) != nullptr) {
    }
    recorder.getResult();
    MediumInfo& m = medium();
    m.sessionStart = found ? start : 0;
    m.nextWritable = found ? next : 0;
    // The record is already filled when this throws. Equal offsets, such as 0 and 0, pass.
    if (m.sessionStart > m.nextWritable) throw new Exception("invalid session offset");
    tell(JobEvent::ofMultiSession(m.sessionStart, m.nextWritable));
}

void MediumInspection::readTOC() {
    log(5, "ServerPro::readTOC() start");
    MediumInfo& m = medium();
    // Until a track with a block address turns up, -1 stands here, so the start found on an
    // earlier disc cannot reach readISOHeader().
    m.sessionStart = -1;
    Cdrecord recorder(config_, index_, nullptr);
    copyOutput(recorder);
    recorder.addPlainArg("-toc");
    recorder.start(nullptr, false);
    recorder.closeStdin();
    // One line beginning with "track:" is enough to make the disc not blank. With track 1 at block
    // 0 and track 2 at 11702, each line overwrites sessionStart, which ends at 11702, the start of
    // the last track.
    bool isBlank = true;
    while (const char* line = recorder.readLineOrStop(toolLimit(), Cdrecord::kTimeoutText)) {
        if (TextMatch::beginsWith(line, "track:")) {
            isBlank = false;
            int track = 0;
            int block = 0;
            // the lead-out line names no track number, so the last track stays
            if (std::sscanf(line, "track: %d lba: %d", &track, &block) == 2) m.sessionStart = block;
        } else if (TextMatch::beginsWith(line, "Driver flags")) {
            // When the tool prints no such line, the entry keeps the value it had.
            entry().burnFreeCapable = std::strstr(line + 1, "BURNFREE") != nullptr ? 1 : 0;
        }
    }
    recorder.getResult();
    // a DVD's blank state comes from its identification
    if (!MediumTable::isDvd(m.typeName.str())) m.blank = isBlank ? 1 : 0;
    log(5, std::string("ServerPro::readTOC() isBlank = ") + (isBlank ? "1" : "0"));
}

void MediumInspection::readISOHeader() {
    log(5, "Server::readISOHeader() start");
    MediumInfo& m = medium();
    // a disc whose header cannot be read has no preparer text, whatever
    // the disc before it had
    m.preparerText = "";
    String verifierPath = ToolPath::programPath(config_, "verify");
    Process verifier(verifierPath.cText());
    copyOutput(verifier);
    verifier.addPlainArg("-readISOHeader");
    // This is the block readTOC() found, so readTOC() has to run first for the same disc.
    verifier.addArg("%d", m.sessionStart);
    verifier.addPlainArg(device().rawDevice.cText());
    verifier.logCommandLine();
    verifier.start(nullptr, false);
    verifier.closeStdin();
    while (const char* line = verifier.readLineOrStop(toolLimit(), kVerifierTimeout)) {
        if (TextMatch::beginsWith(line, kPreparerPrefix)) m.preparerText = line + std::strlen(kPreparerPrefix);
    }
    verifier.getResult();
    log(5, "Server::readISOHeader() end");
}

void MediumInspection::identifyMedium() {
    MediumInfo& m = medium();
    // a simulated identifier, when one is named, reads the virtual drive
    if (config_.getActiveBoolean("simulation") && config_.copyActiveValue("dvd+rw-mediainfoSimulationPath").empty()) {
        // In this mode no tool runs: the drive is taken to hold the medium the job asks for, and
        // blank stays as it was.
        const std::string& wanted = server_.options().medium;
        if (!wanted.empty()) m.typeName = wanted;
        return;
    }
    log(3, "ServerPro::run_DVDplusRW_mediainfo");
    // the type is that of the disc now in the drive, not of one before it
    m.typeName = MediumInfo().typeName;
    String toolPath = ToolPath::programPath(config_, "dvd+rw-mediainfo");
    Process tool(toolPath.cText());
    copyOutput(tool);
    tool.addPlainArg(device().rawDevice.cText());
    tool.logCommandLine();
    tool.start(nullptr, false);
    tool.closeStdin();
    int isBlank = 0;
    int trackStates = 0;
    while (const char* line = tool.readLineOrStop(toolLimit(), "run_DVDplusRW_mediainfo timeout")) {
        if (std::strstr(line, "Mounted Media:") != nullptr) {
            if (const MediumTable::Row* type = MediumTable::identified(line)) m.typeName = type->configName;
        } else if (std::strstr(line, "Disc status:") != nullptr) {
            if (std::strstr(line, "blank") != nullptr) isBlank = 1;
        } else if (std::strstr(line, "Track State:") != nullptr) {
            // Only the first track's state counts. A disc with data can list a blank track after
            // its written ones, and that must not make it blank.
            if (++trackStates == 1 && std::strstr(line, "blank") != nullptr) isBlank = 1;
        }
    }
    // For a disc that is not a DVD, a later readTOC() replaces this value.
    m.blank = isBlank;
    int result = tool.getResult();
    // A failure is only logged. If no known medium was named, the type stays at its default, and
    // isMediumOK() turns to the ATIP for whatever is not a DVD.
    if (result != 0) log(1, "result of dvd+rw-mediainfo = " + std::to_string(result));
}

void MediumInspection::identifyCD() {
    MediumInfo& m = medium();
    // the ATIP of this disc decides, not a value left by the disc before it
    m.erasable = 0;
    readATIP();
    m.typeName = MediumTable::cd(m.erasable != 0).configName;
}

// ------------------------------------------------------------ acceptance

bool MediumInspection::refuse(MediumQuestion question, const std::string& text) {
    // The question goes out before the tray opens. The fixed false lets a rule end with "return
    // refuse(...)".
    tell(JobEvent::ofQuestion(question, text));
    eject();
    return false;
}

bool MediumInspection::isMediumOK() {
    const JobOptions& options = server_.options();
    MediumInfo& m = medium();
    if (config_.getActiveBoolean("DVDSupport")) identifyMedium();
    if (!MediumTable::isDvd(m.typeName.str())) identifyCD();
    std::string found = MediumTable::clientName(m.typeName.str());
    // Both sides are turned into the clients' name first, because the identification stores the
    // configuration spelling. A job that names no medium takes either kind of disc.
    if (!options.medium.empty() && MediumTable::clientName(options.medium) != found)
        return refuse(MediumQuestion::WRONG_MEDIUM, options.medium + " expected, " + found + " found -> eject");
    // Without write protection the preparer text is not read; the blank state alone can lead to a
    // refusal.
    if (!config_.getActiveBoolean("writeProtection")) return isCDMediumOK();

    log(5, "ServerPro::isMediumOK()");
    tell(JobEvent::ofStage(JobStage::READING_TOC));
    readTOC();
    if (m.blank == 1) {
        log(5, "medium is blank");
        if (options.rejectEmptyCD) return refuse(MediumQuestion::BLANK, "medium is blank -> eject");
        return true;
    }
    log(5, "Medium not empty. Reading user ID...");
    tell(JobEvent::ofStage(JobStage::READING_USER_ID));
    readISOHeader();
    std::string text = m.preparerText.str();
    if (!hasKeyPrefix(text)) {
        log(5, "medium has no user ID");
        if (options.rejectWithoutUserID) return refuse(MediumQuestion::NO_USER_ID, "no user ID -> eject");
        return true;
    }
    std::string id = userIdOf(text);
    // A text with the prefix but no ", " after it yields an empty ID, and then there is nothing to
    // announce.
    if (!id.empty()) tell(JobEvent::ofUserId(id));
    log(5, "medium has user ID \"" + id + "\"");
    if (::strcasecmp(id.c_str(), options.acceptKey.c_str()) == 0) return true;
    // the job's key unlocks protected media: it stays out of the log
    log(5, "user ID \"" + id + "\" != \"<xxxx>\"");
    return refuse(MediumQuestion::WRONG_USER_ID, "invalid user ID \"" + id + "\" -> eject");
}

bool MediumInspection::isCDMediumOK() {
    log(5, "Server::isMediumOK()");
    if (!server_.options().rejectWithoutUserID) return true;
    try {
        readTOC();
    } catch (Exception* e) {
        // The exception arrives as a pointer made with new, so the handler takes ownership of it.
        // A failed read does not end the check.
        ExceptionPtr owned(e);
        log(5, std::string("Server::isMediumOK() readTOC: ") + e->message());
    }
    // After a failed read, blank still holds its earlier value. Only 1 passes, so an unknown state
    // (-1) is refused just like a written disc.
    if (medium().blank == 1) return true;
    log(5, "not empty -> eject");
    return refuse(MediumQuestion::NOT_EMPTY, "not empty -> eject");
}

// ------------------------------------------------------------ the texts

bool MediumInspection::parseMultiSession(const char* line, int& sessionStart, int& nextWritable) {
    if (line == nullptr) return false;
    int start = 0;
    int next = 0;
    // Both numbers must be read before the caller's variables are touched; on failure they keep
    // their values.
    if (std::sscanf(line, "%d,%d", &start, &next) != 2) return false;
    sessionStart = start;
    nextWritable = next;
    return true;
}

std::string MediumInspection::userIdOf(const std::string& preparerText) {
    if (!hasKeyPrefix(preparerText)) return "";
    size_t begin = std::strlen(kKeyPrefix);
    // For "Key: user: joe, x", begin is 5, the comma is at 14 and the colon at 9, so begin moves
    // to 11 and "joe" is returned.
    size_t comma = preparerText.find(", ", begin);
    if (comma == std::string::npos) return "";
    // "Key: <word>: <id>, ..." names the ID after a key word; the images
    // this server writes carry "Key: <id>, ..." without one
    size_t colon = preparerText.find(": ", begin);
    // A colon behind the comma belongs to later text: in "Key: joe, a: b" it is at 11 and the
    // comma at 8, so begin stays at 5 and the ID is "joe".
    if (colon != std::string::npos && colon < comma) begin = colon + 2;
    if (comma <= begin) return "";
    return preparerText.substr(begin, comma - begin);
}
