// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "engine/jobs/JobConversation.h"

struct MediumInfo;

// Reads the DVD writer tool's output one line at a time (its own lines and
// those of the image tool it runs): the lines that end the run, the last
// error text, the tray reload, the start of the lead-out, the progress in
// bytes or in the image tool's percent, the room a further session finds,
// and the size of the written image. The facts go into the medium record
// (of the writer entry) and into what the caller reads after each line.
class GrowisofsParser {
public:
    // rawDevice names the writer in the "unable to open" failure.
    GrowisofsParser(MediumInfo& medium, const std::string& rawDevice);

    // One line without its line end. Throws Exception* for a line that ends
    // the run: "unable to open " + rawDevice (of the kind DRIVE_NOT_OPENED),
    // an aborting line, the advice to use -Z.
    void parseLine(const char* line);

    // ---- what the last line gave ----
    // Events to tell, in order (progress, image size, the fixating stage).
    const std::vector<JobEvent>& hints() const { return hints_; }
    // The writer's new percent, -1 when the line gave none.
    int percent() const { return percent_; }
    bool fixating() const { return fixating_; }
    bool trayReloaded() const { return trayReloaded_; }

    // ---- over the run ----
    // The lead-out has started.
    bool inLeadOut() const { return leadOut_; }
    // Seconds to wait for the next line: longer once the lead-out started.
    int timeoutSeconds() const;
    const std::string& lastError() const { return lastError_; }

    // The failure of a run that ended with result, "" when it counts as a
    // success (also a non-zero result without any error text but 1).
    static std::string resultFailure(int result, const std::string& lastError);
    // A byte progress line "DONE/TOTAL ..." with TOTAL above 0: the percent
    // done (whole numbers) and the bytes done.
    static bool byteProgress(const char* line, long long& percent, long long& done);
    // The disc's capacity: total, current and remaining in kilobytes.
    static JobEvent capacity(const MediumInfo& medium);

private:
    void multiSessionStart(const char* line);
    void progressInBytes(const char* line);
    void leadingNumber(const char* line);
    // The tool's closing count of the blocks it wrote.
    void blocksWritten(const char* line);

    MediumInfo& medium_;
    std::string rawDevice_;
    double base_ = 0;
    bool leadOut_ = false;
    std::string lastError_;
    std::vector<JobEvent> hints_;
    int percent_ = -1;
    bool fixating_ = false;
    bool trayReloaded_ = false;
};
