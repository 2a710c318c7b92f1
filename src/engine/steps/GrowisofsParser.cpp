// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/steps/GrowisofsParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Exception.h"
#include "core/Log.h"
#include "core/TextMatch.h"
#include "engine/steps/IsoImage.h"
#include "engine/steps/MediumInfo.h"
#include "engine/steps/ToolTimeouts.h"

// Turns the mixed output of the DVD tool and mkisofs into progress events, medium figures and
// failures. Each call of parseLine first clears what the line before gave, then looks for text
// that ends the run, and last lets the helpers search the same line for their own patterns. The
// lead-out mark, the last error text and the percent base stay from line to line and are not
// reset, so a parser serves one run. The medium record is held by reference and must outlive the
// parser.
GrowisofsParser::GrowisofsParser(MediumInfo& medium, const std::string& rawDevice)
    : medium_(medium), rawDevice_(rawDevice) {}

void GrowisofsParser::parseLine(const char* line) {
    hints_.clear();
    percent_ = -1;
    fixating_ = false;
    trayReloaded_ = false;
    // Comes before the general ":-(" test, so that this failure gets its own kind and a caller can
    // tell a drive that did not open from other failures.
    if (TextMatch::beginsWith(line, ":-( unable to open64("))
        throw new Exception(Exception::Kind::DRIVE_NOT_OPENED, ("unable to open " + rawDevice_).c_str());
    if (TextMatch::beginsWith(line, ":-(")) {
        const char* aborting = std::strstr(line, "aborting...");
        if (aborting != nullptr && aborting > line) throw new Exception("%s", line);
    }
    // Both marks are four characters long and "FATAL: " is seven; a later error text replaces an
    // earlier one.
    if (TextMatch::beginsWith(line, ":-( ") || TextMatch::beginsWith(line, ":-[ "))
        lastError_ = line + 4;
    else if (TextMatch::beginsWith(line, "FATAL: "))
        lastError_ = line + 7;
    if (TextMatch::contains(line, "you most likely want to use -Z option")) throw new Exception("%s", line);
    if (TextMatch::contains(line, "reloading tray")) trayReloaded_ = true;
    if (TextMatch::contains(line, "writing lead-out") || TextMatch::contains(line, "closing session")) {
        leadOut_ = true;
        fixating_ = true;
        percent_ = 0;
        hints_.push_back(JobEvent::ofStage(JobStage::FIXATING));
    }
    multiSessionStart(line);
    progressInBytes(line);
    leadingNumber(line);
    blocksWritten(line);
}

void GrowisofsParser::blocksWritten(const char* line) {
    long long blocks = 0;
    if (std::sscanf(line, "builtin_dd: %lld*2KB out", &blocks) == 1) medium_.noteWritten(blocks, 2048, false);
}

void GrowisofsParser::multiSessionStart(const char* line) {
    const char* at = std::strstr(line, " -C ");
    int start = 0;
    int next = 0;
    if (at == nullptr || std::sscanf(at, " -C %d,%d", &start, &next) != 2) return;
    medium_.blocksCurrent = medium_.blocksTotal - next;
    // A negative base makes the next percent line set it. Without this line the base stays 0 and
    // the tool's percent passes unchanged.
    base_ = -1;
    log(2, std::to_string(next / 512) + " MB already in use");
}

bool GrowisofsParser::byteProgress(const char* line, long long& percent, long long& done) {
    long long total = 0;
    if (std::sscanf(line, "%lld/%lld", &done, &total) != 2 || total <= 0 || done < 0) return false;
    // a tool that counts past its own total has written it all
    done = std::min(done, total);
    long long kb = total / 1024;
    // Integer steps round down: 3000000/4000000 gives 2929 * 100 / 3906 = 74. A total below 1024
    // bytes gives 0 instead of a division by zero.
    percent = kb > 0 ? (done / 1024 * 100) / kb : 0;
    return true;
}

void GrowisofsParser::progressInBytes(const char* line) {
    long long p = 0;
    long long done = 0;
    if (!byteProgress(line, p, done)) return;
    hints_.push_back(JobEvent::ofProgress(static_cast<double>(p)));
    percent_ = static_cast<int>(p);
    medium_.blocksRemaining = static_cast<int>(medium_.blocksTotal - done / 2048);
}

void GrowisofsParser::leadingNumber(const char* line) {
    IsoImage::ToolLine facts = IsoImage::parseToolLine(line);
    // A byte progress line has "/" behind its number, so it matches none of the cases below and
    // the percent from progressInBytes stands.
    if (!facts.numbered) return;
    long n = facts.number;
    if (facts.extentsWritten) {
        hints_.push_back(JobEvent::ofWholeProgress(100));
        medium_.imageKB = static_cast<int>(2 * n);
        medium_.blocksRemaining = static_cast<int>(medium_.blocksTotal - n);
        log(2, "mkisofs extentsWritten = " + std::to_string(2 * n / 1024) + " MB");
    }
    if (facts.kbyte) {
        hints_.push_back(JobEvent::ofImageSize(2 * n));
    } else if (facts.percent) {
        double q = facts.percentDone;
        if (base_ < 0) base_ = q;
        // Stretches the rest of the scale over 0 to 100: with base 40, a reported 70 becomes 30 *
        // 100 / 60 = 50. A base of 100 is left out because it would divide by zero.
        if (base_ < 100) q = (q - base_) * 100 / (100 - base_);
        // the tool's own figure, before the base, or a garbled one
        q = std::clamp(q, 0.0, 100.0);
        hints_.push_back(JobEvent::ofProgress(q));
        percent_ = static_cast<int>(q);
    }
}

int GrowisofsParser::timeoutSeconds() const {
    return leadOut_ ? ToolTimeouts::current().leadOut : ToolTimeouts::current().tool;
}

std::string GrowisofsParser::resultFailure(int result, const std::string& lastError) {
    if (result == 0) return "";
    if (!lastError.empty()) return "growisofs [" + lastError + "]";
    if (result == 1) return "growisofs failed";
    return "";
}

JobEvent GrowisofsParser::capacity(const MediumInfo& medium) {
    return JobEvent::ofCapacity(2LL * medium.blocksTotal, 2LL * medium.blocksCurrent, 2LL * medium.blocksRemaining);
}
