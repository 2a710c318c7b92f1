// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/steps/CdCopier.h"

#include <ctime>

#include "config/Config.h"
#include "config/DeviceRecord.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "core/TextMatch.h"
#include "engine/steps/CdWriter.h"
#include "engine/steps/Cdrdao.h"
#include "engine/steps/Cdrecord.h"
#include "engine/steps/MediumInfo.h"
#include "engine/commands/ServerPro.h"
#include "engine/steps/ToolTimeouts.h"
#include "engine/writers/WriterEntry.h"
#include "engine/writers/WriterTable.h"

CdCopier::CdCopier(ServerPro& server) : JobStep(server) {}

// ------------------------------------------------------------ arguments

void CdCopier::addCdrdaoArgs(Process& tool, const CopyArgs& args) {
    // The fixed arguments come first because "copy" is cdrdao's command word and has to precede
    // the options.
    for (const char* a : {"copy", "-n", "--on-the-fly"}) tool.addPlainArg(a);
    tool.addArgs(args.toolArgs.c_str());
    // Either switch alone is enough to simulate: a real write needs the job's laserOff unset and
    // the configuration's laser on.
    if (args.laserOff || !args.laser) tool.addPlainArg("--simulate");
    tool.addPlainArg("--speed");
    // A job speed of 0 with a default of 8 gives "--speed 8".
    tool.addArg("%d", CdWriter::speedOf(args.speed, args.defaultSpeed));
    tool.addPlainArg("-v");
    tool.addPlainArg("2");
    tool.addPlainArg("--source-device");
    tool.addPlainArg(args.sourceAddress.c_str());
    tool.addPlainArg("--device");
    tool.addPlainArg(args.writerAddress.c_str());
}

void CdCopier::addCdrecordArgs(Process& recorder, const CopyArgs& args) {
    recorder.addArgs(args.toolArgs.c_str());
    if (args.useBurnFree && args.burnFreeCapable) recorder.addPlainArg("driveropts=burnfree");
    if (args.laserOff || !args.laser) recorder.addPlainArg("-dummy");
    // A configured grace time of 0 is still passed on; only a negative value leaves the argument
    // out.
    if (args.gracetime >= 0) recorder.addArg("gracetime=%d", args.gracetime);
    if (!args.closeDisc) recorder.addPlainArg("-multi");
    recorder.addArg("speed=%d", CdWriter::speedOf(args.speed, args.defaultSpeed));
    recorder.addPlainArg("-v");
    // Makes the recorder take the track's length from the ISO 9660 file system on the source
    // instead of from the device. It applies to the tracks named after it, so it stands before the
    // raw device.
    recorder.addPlainArg("-isosize");
    recorder.addPlainArg(args.sourceRawDevice.c_str());
}

// Only the beginning of the line counts. run_cdrdaoCopy keeps the last line that matches as its
// failure text.
bool CdCopier::isErrorLine(const char* line) {
    return TextMatch::beginsWith(line, "ERROR: ");
}

// Collects the facts for both tools; the two callers differ only in the configuration item that
// holds the tool's extra arguments.
CdCopier::CopyArgs CdCopier::copyArgs(const char* toolArgsItem) const {
    const JobOptions& options = server_.options();
    int source = server_.job().copySource;
    // Checked before the lookup below, because a negative number names no device record.
    if (source < 0) throw new Exception("%s", "no copy source drive");
    const DeviceRecord& reader = config_.device(source);
    CopyArgs args;
    args.toolArgs = config_.getActiveValue(toolArgsItem).str();
    args.laserOff = options.laserOff != 0;
    args.laser = config_.laser();
    args.speed = options.speed;
    args.defaultSpeed = config_.getActiveInt("defaultSpeed");
    args.sourceAddress = reader.address.str();
    args.sourceRawDevice = reader.rawDevice.str();
    args.writerAddress = device().address.str();
    args.useBurnFree = config_.getActiveBoolean("useBurnFree");
    args.burnFreeCapable = entry().burnFreeCapable != 0;
    args.gracetime = CdWriter::gracetimeArg(config_);
    args.closeDisc = options.closeCD != 0;
    return args;
}

// ------------------------------------------------------------ copying

void CdCopier::begin(const char* logText) {
    // The entry is reset before the tool starts, so the percent of an earlier job does not show
    // while the new tool is still silent.
    entry().writeStarted = ::time(nullptr);
    entry().percent = 0;
    entry().state = WriterEntry::WRITING;
    log(4, logText);
}

void CdCopier::progress(int written, int total, int fifo) {
    tell(JobEvent::ofTrackProgress(written, total));
    // A total of 0 counts as finished, which also avoids a division by zero. 175 of 700 megabytes
    // give 25.
    int percent = total == 0 ? 100 : written * 100 / total;
    entry().percent = percent;
    entry().fifoPercent = fifo;
    // Only the percent is mirrored; the buffer level belongs to the writer alone.
    WriterTable::entry(server_.job().copySource).percent = percent;
}

void CdCopier::run_cdrdaoCopy() {
    begin("Server::run_cdrdaoCopy");
    Cdrdao tool(config_, &medium());
    addCdrdaoArgs(tool, copyArgs("cdrdaoArgs"));
    tool.logCommandLine();
    copyOutput(tool);
    tool.start(nullptr, false);
    // The job never feeds the tool, so its input is closed before the output is read.
    tool.closeStdin();
    std::string lastError;
    // the tools copy as the recorder writes: silent as long at the most
    while (const char* line = tool.readLineOrStop(ToolTimeouts::current().recorder, "cdrdao timeout")) {
        tell(JobEvent::ofToolOutput(JobTool::RECORDER, line));
        // An error line does not end the copy, as the tool may carry on after it. It is only
        // remembered, a later one replacing it, and the exit status decides.
        if (isErrorLine(line)) lastError = line;
        if (tool.progressLine()) progress(tool.writtenMB(), tool.totalMB(), tool.bufferPercent());
    }
    // a copy the tool gave up on is no copy
    int result = tool.getResult();
    // Status 0 is success even if error lines were seen. Otherwise the last error line is thrown,
    // or "cdrdao failed (2)" for status 2 without such a line.
    if (result == 0) return;
    if (!lastError.empty()) throw new Exception("%s", lastError.c_str());
    throw new Exception("cdrdao failed (%d)", result);
}

// Runs like run_cdrdaoCopy, but the recorder's own parser sorts the lines, and fixation is shown
// as a state of its own.
void CdCopier::run_cdrecordCopy() {
    begin("Server::run_cdrecordCopy");
    Cdrecord recorder(config_, index_, &medium());
    addCdrecordArgs(recorder, copyArgs("cdrecordArgs"));
    recorder.logCommandLine();
    copyOutput(recorder);
    recorder.start(nullptr, false);
    recorder.closeStdin();
    while (const char* line = recorder.readLineOrStop(ToolTimeouts::current().recorder, Cdrecord::kTimeoutText)) {
        tell(JobEvent::ofToolOutput(JobTool::RECORDER, line));
        if (recorder.lineKind() == CdrecordParser::CAPACITY_LINE) {
            // The figures come from the medium record that was handed to the recorder when it was
            // made.
            tell(CdWriter::capacity(medium()));
        } else if (recorder.lineKind() == CdrecordParser::PROGRESS_LINE) {
            int written = 0;
            int total = 0;
            recorder.progressMB(written, total);
            progress(written, total, recorder.fifoPercent());
        } else if (TextMatch::beginsWith(line, "Fixating...")) {
            // Writing is over, so the buffer is shown full, and the percent starts again at 0
            // because it now belongs to the fixation.
            entry().fifoPercent = 100;
            entry().percent = 0;
            entry().state = WriterEntry::FIXATING;
            tell(JobEvent::ofStage(JobStage::FIXATING));
        }
    }
    // Checked before the last event, so DISC_CLOSED is told only after a successful copy.
    if (recorder.getResult() != 0) throw new Exception("%s", CdWriter::failureText(recorder).c_str());
    if (medium().singleSession) tell(JobEvent::ofStage(JobStage::DISC_CLOSED));
}
