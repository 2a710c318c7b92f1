// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>

#include "core/String.h"

struct MediumInfo;

// Reads the recorder tool's output one line at a time and keeps what the
// lines tell: the sense data of every SCSI command (by operation code), the
// tray and medium presence, the capacity and session facts of the medium,
// the write progress, and the estimates of the end of the data writing and
// of the fixation. The callers look at these facts after every line and
// after the run.
//
// The lines are tried against a fixed list of patterns in order; the first
// that matches decides. A few lines end the run at once: parseLine throws
// Exception* with a fixed text ("can't read first writable address",
// "may not fit", "restartWithoutMulti", "Hardware error. Try again!",
// "Trying to use high speed medium on low speed writer."; only
// "restartWithoutMulti" has a kind of its own, RESTART_WITHOUT_MULTI, as the
// writer retries on it). Before the two thrown at the count-down ("may not
// fit", "restartWithoutMulti") it calls stopTool(), which the process class
// overrides to end the tool.
//
// The medium record belongs to the writer entry; the parser only writes
// into it, and only when one was given.
class CdrecordParser {
public:
    enum LineKind { OTHER_LINE = 0, CAPACITY_LINE = 1, PROGRESS_LINE = 2 };

    static constexpr int kCommands = 256;
    static constexpr int kTestUnitReady = 0x00;
    static constexpr int kMessageLength = 44;
    // Lead-in and lead-out of the first session, and of every later one.
    static constexpr int kFirstLeadBlocks = 11250;
    static constexpr int kLaterLeadBlocks = 6750;
    // A multi-session run needs room for the lead-in and lead-out of a
    // following session, or no session could ever be added.
    static constexpr int kNextSessionBlocks = 11250;
    static constexpr int kBlocksPerSecond = 75;  // at single speed
    static constexpr int kCountdownSeconds = 9;
    static constexpr int kDefaultFixationSeconds = 150;

    // What is known of one SCSI command (one operation code).
    struct Command {
        int senseKey = -1;
        int senseCode = 0;
        int senseQualifier = 0;
        String message;
        int okCount = 0;  // "cmd finished" lines while the record held no sense data
    };

    explicit CdrecordParser(MediumInfo* medium);
    virtual ~CdrecordParser();
    CdrecordParser(const CdrecordParser&) = delete;
    CdrecordParser& operator=(const CdrecordParser&) = delete;

    // One output line, without its line end. now is the time of the line.
    void parseLine(const char* line);
    void parseLine(const char* line, time_t now);

    // The sense text of the first command that failed ("" when it gave
    // none); else "may not fit" when that was reported; else null.
    const char* errorText() const;
    // The sense text of the last command that failed, or null.
    const char* lastErrorText() const;
    // Megabytes written of all tracks so far, and the size of all tracks.
    void progressMB(int& written, int& total) const;

    bool trayIsOpen() const { return noMediumReported_ && trayOpen_ == 1; }
    bool trayIsClosed() const { return trayOpen_ == 0; }
    bool deviceMissing() const { return noSuchDevice_; }
    // The record of TEST UNIT READY, for the disc presence check.
    bool unitReadyOk() const;
    bool unitBecomingReady() const;
    bool unitNoMedium() const;

    // Set by the caller when the job allows overburning.
    void setOverburn(bool on) { overburn_ = on; }
    bool overburn() const { return overburn_; }

    // The record of operation code code (0..255), or null.
    const Command* command(int code) const;
    int firstErrorCommand() const { return firstErrorCommand_; }
    int currentCommand() const { return currentCommand_; }
    int lastErrorCommand() const { return lastErrorCommand_; }
    int senseKey() const { return senseKey_; }
    int senseCode() const { return senseCode_; }
    int senseQualifier() const { return senseQualifier_; }
    bool tocUnreadable() const { return tocUnreadable_; }
    bool sessionOffsetUnreadable() const { return sessionOffsetUnreadable_; }
    bool fixating() const { return fixating_; }
    bool mayNotFit() const { return mayNotFit_; }
    bool noMediumReported() const { return noMediumReported_; }
    int trayOpen() const { return trayOpen_; }  // -1 unknown, 0 closed, 1 open
    int lineKind() const { return lineKind_; }
    MediumInfo* medium() const { return medium_; }
    int fifoPercent() const { return fifoPercent_; }
    int finishedMB() const { return finishedMB_; }
    int trackMB() const { return trackMB_; }
    int totalMB() const { return totalMB_; }
    time_t writeStart() const { return writeStart_; }
    time_t writeEnd() const { return writeEnd_; }
    int fixationSeconds() const { return fixationSeconds_; }

protected:
    // Ends the tool before a count-down line throws; nothing here.
    virtual void stopTool() {}

private:
    using Matcher = bool (CdrecordParser::*)(const char* line, time_t now);
    static const Matcher kMatchers[];

    // One per pattern, in the order they are tried; true when it matched.
    bool capacity(const char* line, time_t now);
    bool firstWritableAddress(const char* line, time_t now);
    bool sessionOffset(const char* line, time_t now);
    bool tocHeader(const char* line, time_t now);
    bool commandBlock(const char* line, time_t now);
    bool commandFinished(const char* line, time_t now);
    bool sectorSize(const char* line, time_t now);
    bool fixationStart(const char* line, time_t now);
    bool erasable(const char* line, time_t now);
    bool countdown(const char* line, time_t now);
    bool manufacturer(const char* line, time_t now);
    bool notFitting(const char* line, time_t now);
    bool modeSense(const char* line, time_t now);
    bool deviceMissingLine(const char* line, time_t now);
    bool reloadDisk(const char* line, time_t now);
    bool senseCodeLine(const char* line, time_t now);
    bool senseKeyLine(const char* line, time_t now);
    bool writeStartLine(const char* line, time_t now);
    bool trackSize(const char* line, time_t now);
    bool trackProgress(const char* line, time_t now);
    bool trackWritten(const char* line, time_t now);
    bool speedMismatch(const char* line, time_t now);

    void recordSense(const char* line);
    void estimateTimes(time_t now);
    const char* messageOf(int code) const;
    static bool validCode(int code) { return code >= 0 && code < kCommands; }

    Command commands_[kCommands];
    int firstErrorCommand_ = -1;
    int currentCommand_ = -1;
    int lastErrorCommand_ = -1;
    int senseKey_ = 0;
    int senseCode_ = 0;
    int senseQualifier_ = 0;
    bool tocUnreadable_ = false;
    bool sessionOffsetUnreadable_ = false;
    bool fixating_ = false;
    bool mayNotFit_ = false;
    bool noMediumReported_ = false;
    int trayOpen_ = -1;
    int lineKind_ = OTHER_LINE;
    MediumInfo* medium_;
    int fifoPercent_ = 0;
    int finishedMB_ = 0;
    int trackMB_ = 0;
    int totalMB_ = 0;
    // The track whose size went into finishedMB_ last, so that a repeated
    // final progress line of that track is not counted again.
    int finishedTrack_ = -1;
    time_t writeStart_;
    time_t writeEnd_;
    bool overburn_ = false;
    int fixationSeconds_ = kDefaultFixationSeconds;
    bool noSuchDevice_ = false;
};
