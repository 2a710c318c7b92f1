// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/steps/DvdWriter.h"

#include <cstdio>
#include <optional>

#include "config/Config.h"
#include "config/DeviceRecord.h"
#include "config/MediumTable.h"
#include "config/ToolPath.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/Log.h"
#include "core/Process.h"
#include "engine/steps/CdWriter.h"
#include "engine/steps/GrowisofsParser.h"
#include "engine/steps/IsoImage.h"
#include "engine/steps/MediumInfo.h"
#include "engine/jobs/ScratchDirectory.h"
#include "engine/commands/ServerPro.h"
#include "engine/steps/ToolTimeouts.h"
#include "engine/writers/WriterEntry.h"
#include "engine/writers/WriterTable.h"

// Writes, formats and blanks DVDs by running growisofs and dvd+rw-format as child processes. For a
// write, writeDVD() formats first where needed and then calls growisofs(), which collects the
// job's settings in a WriteArgs, turns them into arguments and lets followWriter() read the output
// through a GrowisofsParser. What the parser finds goes to the client as events and into the
// writer entry, and the exit code is judged after the output has ended. Blanking has its own path
// and passes types that are not formatted DVDs to CdWriter.
DvdWriter::DvdWriter(ServerPro& server) : JobStep(server) {}

// ------------------------------------------------------------ arguments

void DvdWriter::addWriteArgs(Process& tool, const WriteArgs& args) {
    // -M adds a session to what is on the disc, -Z begins anew. Only files can be added, and only
    // to a disc that is not blank and that the job neither blanks nor formats; a copy or an image
    // always takes -Z.
    bool further = !args.blankTOC && !args.format && args.source == FILES && args.blank != 1;
    tool.addPlainArg(further ? "-M" : "-Z");
    std::string target = args.rawDevice;
    // For a copy or an image the data source is joined to the device as device=source, which makes
    // growisofs write it as it is instead of building a file system.
    if (args.source == COPY) target += "=" + args.copySource;
    if (args.source == IMAGE) target += "=" + args.imageTrack;
    tool.addPlainArg(target.c_str());
    // The tty part is added only for jobs that blank or format, where the disc may already hold a
    // file system that is to be overwritten although no terminal is attached.
    tool.addArg("-use-the-force-luke=notray%s", args.blankTOC || args.format ? ",tty" : "");
    if (args.laserOff || !args.laser) tool.addPlainArg("-dry-run");
    if (args.overburn) tool.addPlainArg("-overburn");
    if (args.speed > 0) tool.addArg("-speed=%d", args.speed);
    if (args.dvdVideo) tool.addPlainArg("-dvd-video");
}

void DvdWriter::addBlankArgs(Process& tool, const std::string& mode, const std::string& rawDevice,
                             const std::string& emptyDir, bool dryRun, int speed) {
    tool.addPlainArg("-Z");
    // Mode "all" overwrites the disc with zeros. Any other mode writes the file system of an empty
    // directory, which replaces the old one without covering the whole disc; only then is emptyDir
    // used.
    if (mode == "all") {
        tool.addArg("%s=/dev/zero", rawDevice.c_str());
    } else {
        tool.addPlainArg(rawDevice.c_str());
        tool.addPlainArg(File(emptyDir.c_str()).cText());
    }
    tool.addPlainArg("-use-the-force-luke");
    if (dryRun) tool.addPlainArg("-dry-run");
    if (speed >= 1) tool.addArg("-speed=%d", speed);
}

bool DvdWriter::hasVideoDirectory(const std::string& dataDirectory) {
    std::string dir = File(dataDirectory.c_str()).str();
    return File::isDirectory(dir + "/VIDEO_TS") || File::isDirectory(dir + "/video_ts");
}

DvdWriter::WriteArgs DvdWriter::writeArgs(Source source) const {
    const JobOptions& options = server_.options();
    const JobState& job = server_.job();
    WriteArgs args;
    args.source = source;
    args.blankTOC = options.blankTOC != 0;
    args.format = options.format != 0;
    args.blank = medium().blank;
    args.rawDevice = device().rawDevice.str();
    int copySource = job.copySource;
    // Without a copy source there is no device to look up, and the field stays as WriteArgs sets
    // it.
    if (copySource >= 0) args.copySource = config_.device(copySource).rawDevice.str();
    args.imageTrack = job.firstTrack();
    args.laserOff = options.laserOff != 0;
    args.laser = config_.laser();
    args.overburn = config_.getActiveBoolean("overburnSupport");
    args.speed = options.speed;
    // The video option is dropped unless files are written and the first track, taken as their
    // directory, has a video directory.
    args.dvdVideo = options.dvdVideo != 0 && source == FILES && hasVideoDirectory(job.firstTrack());
    return args;
}

bool DvdWriter::dryRun() const {
    return server_.options().laserOff != 0 || !config_.laser();
}

// ------------------------------------------------------------ writing

void DvdWriter::writeDVD(Source source) {
    const MediumInfo& m = medium();
    // The format option forces a format on whatever is loaded; otherwise only a blank medium of a
    // formatted type gets one. This stands before the loop, so a repeated write does not format
    // again.
    if (server_.options().format)
        run_DVDplusRW_format(true);
    else if (m.blank == 1 && isFormatted(m.typeName.str()))
        run_DVDplusRW_format(false);
    for (int run = 1;; ++run) {
        try {
            growisofs(source);
            return;
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            // Only a drive that could not be opened is tried again, up to kMaxRuns runs in all.
            // release() passes on the same exception object, so its kind survives and owned does
            // not delete it.
            if (run >= kMaxRuns || !e->is(Exception::Kind::DRIVE_NOT_OPENED)) throw owned.release();
            log(3, std::string("ServerPro::writeDVD: ") + e->message() + ", run " + std::to_string(run + 1));
        }
    }
}

// A type that the table does not know counts as not formatted, which sends its blanking to
// CdWriter.
bool DvdWriter::isFormatted(const std::string& type) {
    const MediumTable::Row* medium = MediumTable::find(type);
    return medium != nullptr && medium->isDvd() && medium->formatted;
}

// Sets the size from the table before the tool runs, as the medium record is what the parser and
// the capacity event work with.
void DvdWriter::dvdSize() {
    long long blocks = MediumTable::dvdCapacity(medium().typeName.str());
    medium().blocksTotal = static_cast<int>(blocks);
    medium().blocksCurrent = static_cast<int>(blocks);
}

void DvdWriter::startTool(Process& tool) {
    // growisofs takes the program that builds the file system from this variable, so the
    // configured one is used and not the first in the search path.
    tool.setEnvironment("MKISOFS", ToolPath::programPath(config_, "mkisofs").cText());
    tool.logCommandLine();
    copyOutput(tool);
    tool.start(nullptr, false);
    tool.closeStdin();
}

void DvdWriter::growisofs(Source source) {
    beginWriting(WriterEntry::WRITING);
    dvdSize();
    tell(JobEvent::ofStage(JobStage::GROWISOFS_STARTED));
    log(3, "ServerPro::growisofs " + (source == COPY ? std::string("copy") : server_.job().firstTrack()));

    Process tool(ToolPath::programPath(config_, "growisofs").cText());
    addWriteArgs(tool, writeArgs(source));
    if (source == FILES) {
        tool.setEnvironment("MKISOFS", ToolPath::programPath(config_, "mkisofs").cText());
        // startTool() is not used for files: the code after this call counts on the tool having
        // been started with the image arguments.
        IsoImage(server_).buildImageArgs(tool);
        tool.closeStdin();
    } else {
        startTool(tool);
    }
    WriterEnd end = followWriter(tool, source);

    const MediumInfo& m = medium();
    tell(GrowisofsParser::capacity(m));
    log(4, "blocks0 = " + std::to_string(m.blocksTotal) + ", blocks1 = " + std::to_string(m.blocksCurrent) +
               ", blocks2 = " + std::to_string(m.blocksRemaining));
    int result = tool.getResult();
    // Exit code 0 counts as success even when followWriter() had to end the tool, since it may
    // have been done by then.
    if (result == 0) return;
    log(1, "result of growisofs = " + std::to_string(result));
    // what we ended has not finished its disc, whatever it would have said
    if (end.stopped) throw new Exception(Exception::Kind::TIMEOUT, "growisofs timeout during the lead-out");
    std::string failure = GrowisofsParser::resultFailure(result, end.lastError);
    if (!failure.empty()) throw new Exception("%s", failure.c_str());
    // the tool said nothing about a failure: the verification decides
    log(1, "growisofs gave no error text: the write counts as done");
}

DvdWriter::WriterEnd DvdWriter::followWriter(Process& tool, Source source) {
    GrowisofsParser parser(medium(), device().rawDevice.str());
    int copySource = server_.job().copySource;
    WriterEnd end;
    for (;;) {
        // The limit is asked for again before each line, because the parser can change it with the
        // phase of the write.
        Process::TimedLine next = tool.readLineWithin(parser.timeoutSeconds());
        // silent during the lead-out: a tool that is done by now may have
        // ended in the meantime; the result decides
        if (next.timedOut && parser.inLeadOut()) {
            tool.terminate();
            end.stopped = true;
            break;
        }
        if (next.timedOut) tool.stopAfterTimeout("growisofs timeout");
        const char* line = next.text;
        if (line == nullptr) break;
        tell(JobEvent::ofToolOutput(JobTool::IMAGE_TOOL, line));
        parser.parseLine(line);
        // Tells DiscVerifier::reloadTray() to skip its own eject and load once.
        if (parser.trayReloaded()) server_.job().trayLoaded = 0;
        if (parser.fixating()) entry().state = WriterEntry::FIXATING;
        // A negative percent means that none is known yet, so the entry keeps its value. In a copy
        // the source drive's entry shows the same progress.
        if (parser.percent() >= 0) {
            entry().percent = parser.percent();
            if (source == COPY && copySource >= 0) WriterTable::entry(copySource).percent = parser.percent();
        }
        for (const JobEvent& hint : parser.hints()) tell(hint);
    }
    end.lastError = parser.lastError();
    return end;
}

void DvdWriter::forEachLine(Process& tool, const char* timeoutText, const std::function<void(const char*)>& onLine) {
    // The time limit applies to each line, not to the whole run, so a long run that keeps
    // reporting is not stopped.
    while (const char* line = tool.readLineOrStop(ToolTimeouts::current().tool, timeoutText)) {
        tell(JobEvent::ofToolOutput(JobTool::IMAGE_TOOL, line));
        onLine(line);
    }
}

void DvdWriter::run_DVDplusRW_format(bool force) {
    beginWriting(WriterEntry::WRITING);
    tell(JobEvent::ofStage(JobStage::FORMAT_STARTED));
    log(3, "ServerPro::run_DVDplusRW_format");
    Process tool(ToolPath::programPath(config_, "dvd+rw-format").cText());
    if (force) tool.addPlainArg("-force");
    tool.addPlainArg(device().rawDevice.cText());
    startTool(tool);
    forEachLine(tool, "run_DVDplusRW_format timeout", [this](const char* line) {
        float done = 0;
        if (std::sscanf(line, "* formatting %f", &done) == 1) {
            tell(JobEvent::ofProgress(static_cast<double>(done)));
            // The client gets the fraction, the entry the whole number: "* formatting 12.5" is
            // sent as 12.5 and stored as 12.
            entry().percent = static_cast<int>(done);
        }
    });
    int result = tool.getResult();
    // the write that follows reports a failed format
    if (result != 0) log(1, "result of dvd+rw-format = " + std::to_string(result));
}

// ------------------------------------------------------------ blanking

void DvdWriter::run_cdrecordBlank(const std::string& mode) {
    const std::string& type = server_.options().medium;
    if (!isFormatted(type)) {
        CdWriter(server_).run_cdrecordBlank(mode);
        return;
    }
    beginWriting(WriterEntry::BLANKING);
    dvdSize();
    tell(JobEvent::ofStage(JobStage::GROWISOFS_STARTED));
    log(3, "DVDplusRW::run_cdrecordBlank " + mode);

    // The empty file system's root: made for this run, nobody else's to fill.
    std::optional<ScratchDirectory> empty;
    // The directory is declared before the tool, so it is removed only after the Process object is
    // gone. Mode "all" needs none.
    if (mode != "all") empty.emplace();
    Process tool(ToolPath::programPath(config_, "growisofs").cText());
    addBlankArgs(tool, mode, device().rawDevice.str(), empty ? empty->path() : "", dryRun(), server_.options().speed);
    startTool(tool);
    forEachLine(tool, "growisofs timeout", [this](const char* line) {
        long long percent = 0;
        long long done = 0;
        if (GrowisofsParser::byteProgress(line, percent, done)) {
            tell(JobEvent::ofProgress(static_cast<double>(percent)));
            entry().percent = static_cast<int>(percent);
        }
    });
    int result = tool.getResult();
    if (result == 0) return;
    log(1, "result of growisofs = " + std::to_string(result));
    if (result == 1) throw new Exception("growisofs failed");
}
