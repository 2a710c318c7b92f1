// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/steps/CdrecordParser.h"

#include <cstdio>
#include <cstring>

#include "core/Exception.h"
#include "engine/steps/MediumInfo.h"

namespace {

bool contains(const char* line, const char* text) {
    return std::strstr(line, text) != nullptr;
}

bool begins(const char* line, const char* text) {
    return std::strncmp(line, text, std::strlen(text)) == 0;
}

}  // namespace

// Tried in this order for each line. A matcher returns false to pass the line on, true to end the
// search, or throws to end the run, so a new pattern that overlaps another must stand before the
// broader one.
const CdrecordParser::Matcher CdrecordParser::kMatchers[] = {
    &CdrecordParser::capacity,      &CdrecordParser::firstWritableAddress, &CdrecordParser::sessionOffset,
    &CdrecordParser::tocHeader,     &CdrecordParser::commandBlock,         &CdrecordParser::commandFinished,
    &CdrecordParser::sectorSize,    &CdrecordParser::fixationStart,        &CdrecordParser::erasable,
    &CdrecordParser::countdown,     &CdrecordParser::manufacturer,         &CdrecordParser::notFitting,
    &CdrecordParser::modeSense,     &CdrecordParser::deviceMissingLine,    &CdrecordParser::reloadDisk,
    &CdrecordParser::senseCodeLine, &CdrecordParser::senseKeyLine,         &CdrecordParser::writeStartLine,
    &CdrecordParser::trackSize,     &CdrecordParser::trackProgress,        &CdrecordParser::speedMismatch,
    &CdrecordParser::trackWritten,
};

CdrecordParser::CdrecordParser(MediumInfo* medium)
    : medium_(medium), writeStart_(time(nullptr)), writeEnd_(writeStart_) {}

CdrecordParser::~CdrecordParser() = default;

void CdrecordParser::parseLine(const char* line) {
    parseLine(line, time(nullptr));
}

void CdrecordParser::parseLine(const char* line, time_t now) {
    // Reset even for null, so a line kind never outlives the line that set it.
    lineKind_ = OTHER_LINE;
    if (line == nullptr) return;
    for (Matcher matcher : kMatchers)
        if ((this->*matcher)(line, now)) return;
}

// ---------------------------------------------------------------- patterns

bool CdrecordParser::capacity(const char* line, time_t) {
    int total, current, remaining;
    // All three numbers must be present before the record is touched, so a partial line cannot mix
    // old and new capacity figures.
    if (std::sscanf(line, "Blocks total: %d Blocks current: %d Blocks remaining: %d", &total, &current, &remaining) !=
        3)
        return false;
    if (medium_ != nullptr) {
        medium_->blocksTotal = total;
        medium_->blocksCurrent = current;
        medium_->blocksRemaining = remaining;
    }
    lineKind_ = CAPACITY_LINE;
    return true;
}

bool CdrecordParser::firstWritableAddress(const char* line, time_t) {
    if (!contains(line, "Cannot read first writable address")) return false;
    // Exceptions are thrown as pointers throughout this parser, so a handler has to catch
    // Exception* and not a reference.
    throw new Exception("can't read first writable address");
}

bool CdrecordParser::sessionOffset(const char* line, time_t) {
    if (!contains(line, "Cannot read session offset")) return false;
    sessionOffsetUnreadable_ = true;
    return true;
}

bool CdrecordParser::tocHeader(const char* line, time_t) {
    if (!contains(line, "Cannot read TOC header") && !contains(line, "Cannot read TOC/PMA")) return false;
    tocUnreadable_ = true;
    return true;
}

bool CdrecordParser::commandBlock(const char* line, time_t) {
    unsigned code;
    if (std::sscanf(line, "CDB: %x", &code) != 1) return false;
    // A code beyond the table still becomes the current command, as -1. Otherwise the sense lines
    // that follow would be booked to the command before it.
    if (code >= kCommands) {
        currentCommand_ = -1;
        return true;
    }
    currentCommand_ = static_cast<int>(code);
    Command& record = commands_[code];
    // Each start of a command wipes the sense data and message of its previous run, so that
    // commandFinished judges this run alone. The okCount is left to accumulate.
    record.senseKey = record.senseCode = record.senseQualifier = 0;
    record.message = "";
    return true;
}

bool CdrecordParser::commandFinished(const char* line, time_t) {
    if (!begins(line, "cmd finished")) return false;
    if (validCode(currentCommand_)) {
        Command& record = commands_[currentCommand_];
        // Success is the absence of sense data recorded since the command's CDB line. A sense key
        // line alone does not prevent the count, because only a sense code line writes into the
        // record.
        if (record.senseKey == 0 && record.senseCode == 0 && record.senseQualifier == 0) ++record.okCount;
    }
    return true;
}

bool CdrecordParser::sectorSize(const char* line, time_t) {
    int size;
    if (std::sscanf(line, "Current Secsize: %d", &size) != 1) return false;
    if (medium_ != nullptr) medium_->sectorSize = size;
    return true;
}

bool CdrecordParser::fixationStart(const char* line, time_t) {
    if (!begins(line, "Fixating...")) return false;
    fixating_ = true;
    return true;
}

bool CdrecordParser::erasable(const char* line, time_t) {
    int value;
    if (contains(line, "Is erasable"))
        value = 1;
    else if (contains(line, "Is not erasable"))
        value = 0;
    else
        return false;
    if (medium_ != nullptr) medium_->erasable = value;
    return true;
}

bool CdrecordParser::countdown(const char* line, time_t) {
    if (!contains(line, "Last chance to quit")) return false;
    // The doubt raised earlier by notFitting takes effect only here, and it wins over the restart
    // without multi-session. The tool is stopped before the throw because it would otherwise go on
    // from the count-down to writing.
    if (mayNotFit_) {
        stopTool();
        throw new Exception("may not fit");
    }
    // Relies on earlier lines: writeStartLine sets singleSession to 0 for a multi session write,
    // and capacity supplies the remaining blocks.
    if (medium_ != nullptr && medium_->singleSession == 0 && medium_->blocksRemaining < kNextSessionBlocks) {
        stopTool();
        throw new Exception(Exception::Kind::RESTART_WITHOUT_MULTI, "restartWithoutMulti");
    }
    return true;
}

bool CdrecordParser::manufacturer(const char* line, time_t) {
    int index;
    if (std::sscanf(line, "Manuf. index: %d", &index) != 1) return false;
    if (medium_ != nullptr) medium_->manufacturerIndex = index;
    return true;
}

bool CdrecordParser::notFitting(const char* line, time_t) {
    if (!contains(line, "may not fit on current disk")) return false;
    // With overburning allowed the line is still consumed but sets no doubt, so the count-down
    // passes.
    mayNotFit_ = !overburn_;
    return true;
}

bool CdrecordParser::modeSense(const char* line, time_t) {
    unsigned first, second, third;
    if (std::sscanf(line, "Mode Sense Data %x %x %x", &first, &second, &third) != 3) return false;
    // Only the first non-zero third byte decides, and its lowest bit is the state: 0x71 gives 1,
    // 0x70 gives 0. A zero byte leaves the state at -1, open for a later line.
    if (trayOpen_ == -1 && third > 0) trayOpen_ = static_cast<int>(third & 1);
    return true;
}

bool CdrecordParser::deviceMissingLine(const char* line, time_t) {
    if (!contains(line, "No such device")) return false;
    noSuchDevice_ = true;
    return true;
}

bool CdrecordParser::reloadDisk(const char* line, time_t) {
    if (!contains(line, "Re-load disk and hit <CR>")) return false;
    throw new Exception("Hardware error. Try again!");
}

bool CdrecordParser::senseCodeLine(const char* line, time_t) {
    unsigned code, qualifier;
    if (std::sscanf(line, "Sense Code: %x Qual %x", &code, &qualifier) != 2) return false;
    senseCode_ = static_cast<int>(code);
    senseQualifier_ = static_cast<int>(qualifier);
    // The members above must be set first, since recordSense copies them into the command's
    // record.
    if (validCode(currentCommand_)) recordSense(line);
    // In the SCSI standard 0x3A means medium not present, with qualifier 1 for a closed tray and 2
    // for an open one. This overrides what modeSense found; other qualifiers leave the tray state
    // alone.
    if (currentCommand_ == kTestUnitReady && code == 0x3A) {
        noMediumReported_ = true;
        if (qualifier == 1) trayOpen_ = 0;
        if (qualifier == 2) trayOpen_ = 1;
    }
    return true;
}

void CdrecordParser::recordSense(const char* line) {
    // The first failing command is kept for errorText, while the last one moves on with every
    // error.
    if (firstErrorCommand_ == -1) firstErrorCommand_ = currentCommand_;
    lastErrorCommand_ = currentCommand_;
    Command& record = commands_[currentCommand_];
    // The key comes from the most recent sense key line, so that line has to precede the sense
    // code line.
    record.senseKey = senseKey_;
    record.senseCode = senseCode_;
    record.senseQualifier = senseQualifier_;
    const char* open = std::strchr(line, '(');
    const char* close = open != nullptr ? std::strchr(open + 1, ')') : nullptr;
    if (close == nullptr) return;
    // The text between the brackets, cut at kMessageLength: for "(abc)" the brackets are 4 apart,
    // giving length 3. Without a closed pair the message stays as the CDB line left it, empty.
    int length = static_cast<int>(close - open - 1);
    record.message = String(open + 1, length < kMessageLength ? length : kMessageLength);
}

bool CdrecordParser::senseKeyLine(const char* line, time_t) {
    unsigned key;
    if (std::sscanf(line, "Sense Key: %x", &key) != 1) return false;
    senseKey_ = static_cast<int>(key);
    return true;
}

bool CdrecordParser::writeStartLine(const char* line, time_t now) {
    int speed;
    // Without a medium record there is nowhere to keep the speed and nothing to estimate from, so
    // the line is passed on.
    if (medium_ == nullptr || std::sscanf(line, "Starting to write CD/DVD at speed %d", &speed) != 1) return false;
    // A speed below 1 would divide by zero or run the estimate backwards.
    medium_->writeSpeed = speed < 1 ? 1 : speed;
    if (contains(line, "multi session"))
        medium_->singleSession = 0;
    else if (contains(line, "single session"))
        medium_->singleSession = 1;
    estimateTimes(now);
    return true;
}

void CdrecordParser::estimateTimes(time_t now) {
    writeStart_ = now;
    // When the current and total block counts are equal the longer-lived figure kFirstLeadBlocks
    // applies, otherwise kLaterLeadBlocks.
    long long lead = medium_->blocksCurrent == medium_->blocksTotal ? kFirstLeadBlocks : kLaterLeadBlocks;
    // Blocks taken up plus the lead: 300000 current and 200000 remaining give 100000 plus lead.
    // The sum is widened first so that it cannot overflow an int.
    long long blocks = static_cast<long long>(medium_->blocksCurrent) - medium_->blocksRemaining + lead;
    long long speed = medium_->writeSpeed;
    // Blocks become whole seconds at single speed, then shrink by the actual speed, which
    // writeStartLine has already raised to at least 1.
    writeEnd_ = now + kCountdownSeconds + static_cast<time_t>((blocks / kBlocksPerSecond) / speed);
    long long fixation = (lead / kBlocksPerSecond) / speed;
    // Only the lead counts for fixation, scaled by 2.2 for erasable media and 1.4 otherwise: 30
    // seconds become 66 or 42. Multiplying before dividing by 100 keeps the fraction from being
    // lost early.
    fixationSeconds_ = static_cast<int>(fixation * (medium_->erasable ? 220 : 140) / 100);
}

bool CdrecordParser::trackSize(const char* line, time_t) {
    int track, megabytes;
    if (std::sscanf(line, "Track %d: audio %d", &track, &megabytes) != 2 &&
        std::sscanf(line, "Track %d: data %d", &track, &megabytes) != 2)
        return false;
    // Summed over the tracks, audio or data: 50 and 600 make the 650 that progressMB reports as
    // the total.
    totalMB_ += megabytes;
    return true;
}

bool CdrecordParser::trackProgress(const char* line, time_t) {
    int track, written, size, fifo = 100;
    // The fill level is optional, so three fields are enough and fifo then keeps its 100.
    if (std::sscanf(line, "Track %d: %d of %d MB written (fifo %d", &track, &written, &size, &fifo) < 3) return false;
    lineKind_ = PROGRESS_LINE;
    if (written == size) {
        // A finished track moves from trackMB_ to finishedMB_ once, even if its last line is
        // repeated. After a track of 50, "10 of 600" makes progressMB report 60 written.
        if (track != finishedTrack_) finishedMB_ += size;
        finishedTrack_ = track;
        trackMB_ = 0;
    } else {
        trackMB_ = written;
    }
    fifoPercent_ = fifo;
    return true;
}

bool CdrecordParser::trackWritten(const char* line, time_t) {
    int track;
    long long read, written;
    if (std::sscanf(line, "Track %d: Total bytes read/written: %lld/%lld", &track, &read, &written) != 3) return false;
    // The figure is already in bytes, hence the block size of 1. The bytes read are ignored, and a
    // zero count is not noted.
    if (medium_ != nullptr && written > 0) medium_->noteWritten(written, 1, true);
    return true;
}

bool CdrecordParser::speedMismatch(const char* line, time_t) {
    static const char kText[] = "Trying to use high speed medium on low speed writer.";
    if (!contains(line, kText)) return false;
    throw new Exception("%s", kText);
}

// ---------------------------------------------------------------- facts

const char* CdrecordParser::messageOf(int code) const {
    // No range check here: the code must have passed validCode, as both error text methods ensure.
    return commands_[code].message.cText();
}

const char* CdrecordParser::errorText() const {
    // The text lives in the command's record, so it turns empty, not null, once that command
    // starts again. The capacity doubt serves only when no command failed.
    if (validCode(firstErrorCommand_)) return messageOf(firstErrorCommand_);
    return mayNotFit_ ? "may not fit" : nullptr;
}

const char* CdrecordParser::lastErrorText() const {
    return validCode(lastErrorCommand_) ? messageOf(lastErrorCommand_) : nullptr;
}

void CdrecordParser::progressMB(int& written, int& total) const {
    written = finishedMB_ + trackMB_;
    total = totalMB_;
}

bool CdrecordParser::unitReadyOk() const {
    // The count is not cleared by a new CDB line, so one success is enough even if later tests
    // fail.
    return commands_[kTestUnitReady].okCount > 0;
}

bool CdrecordParser::unitBecomingReady() const {
    const Command& record = commands_[kTestUnitReady];
    // SCSI code 0x04 with qualifier 0x01 means the unit is becoming ready. It reflects the latest
    // test, since each new one clears the record.
    return record.senseCode == 0x04 && record.senseQualifier == 0x01;
}

bool CdrecordParser::unitNoMedium() const {
    return commands_[kTestUnitReady].senseCode == 0x3A;
}

const CdrecordParser::Command* CdrecordParser::command(int code) const {
    // Points into the parser's own table, so the contents change as further lines are parsed.
    return validCode(code) ? &commands_[code] : nullptr;
}
