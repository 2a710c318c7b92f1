// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/steps/CdWriter.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/Config.h"
#include "config/ConfigItem.h"
#include "config/ToolPath.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "core/MutexLock.h"
#include "core/Process.h"
#include "core/SchedulingLimits.h"
#include "core/TextMatch.h"
#include "engine/steps/Cdrecord.h"
#include "engine/steps/IsoImage.h"
#include "engine/steps/MediumInspection.h"
#include "engine/commands/ServerPro.h"
#include "engine/steps/ToolTimeouts.h"
#include "engine/writers/WriterEntry.h"
#include "spool/Session.h"

namespace {

// One tick is one second without output during fixation, counted by fixationTick over the whole
// run and not reset by output.
constexpr int kMaxFixTicks = 600;
// Used when the recorder gives no estimate; 60 ticks then show as 25 percent.
constexpr int kUnknownFixationSeconds = 240;
constexpr int kMinimumSectors = 512;
constexpr int kImageToolPriority = SchedulingLimits::kImageToolPriority;
constexpr int kMaxNoDeviceLines = 10;

const char* const kNoDevice = "No such device or address.";
const char* const kNoScsi = "Cannot send SCSI cmd via ioctl";

// The sense text of a failed write names the calibration fault.
Exception::Kind failureKind(const std::string& text) {
    // The kind decides what happens next: run_cdrecord tries a calibration fault again, while a
    // general failure goes straight to its caller.
    return text.find("power calibration area error") != std::string::npos ? Exception::Kind::POWER_CALIBRATION
                                                                          : Exception::Kind::GENERAL;
}

}  // namespace

CdWriter::CdWriter(ServerPro& server) : JobStep(server) {}

// ------------------------------------------------------------ texts and numbers

void CdWriter::addWriteArgs(Process& recorder, const WriteArgs& args) {
    // The configured arguments come first and the tracks last, since cdrecord applies track
    // options such as -data or -pad only to the tracks named after them.
    recorder.addArgs(args.recorderArgs.c_str());
    if (args.overburn) recorder.addArgs(args.overburnArgs.c_str());
    // Disc-at-once rules out -tao, whatever the configuration asks for.
    if (!args.dao && args.wantsTAO) recorder.addPlainArg("-tao");
    if (args.useBurnFree && args.burnFreeCapable) recorder.addPlainArg("driveropts=burnfree");
    if (args.laserOff || !args.laser) recorder.addPlainArg("-dummy");
    if (args.gracetime >= 0) recorder.addArg("gracetime=%d", args.gracetime);
    if (!args.closeDisc) recorder.addPlainArg("-multi");
    recorder.addArg("speed=%d", speedOf(args.speed, args.defaultSpeed));
    recorder.addPlainArg("-v");
    switch (args.source) {
    case WriteArgs::DATA_DISC:
        if (args.onTheFly) {
            // A pipe has no length to look up, so the track size is given from the sectors counted
            // beforehand. With -waiti the recorder waits for input before it opens the drive.
            recorder.addArg("tsize=%ds", args.imageSectors);
            recorder.addPlainArg("-waiti");
            // A small image is filled up to the minimum: 300 sectors get "padsize=212s", and 512
            // or more get no padding.
            if (args.imageSectors < kMinimumSectors)
                recorder.addArg("padsize=%ds", kMinimumSectors - args.imageSectors);
            recorder.addPlainArg("-data");
            // The dash stands for standard input, which run_cdrecord2 connects to the image tool's
            // output.
            recorder.addPlainArg("-");
        } else {
            recorder.addPlainArg("-data");
            recorder.addPlainArg(args.imageFile);
        }
        // Leaves the function instead of the switch, because a data disc is written from its image
        // and the track list must not follow.
        return;
    case WriteArgs::AUDIO_CD:
        // Fills the last audio sector with zeros when a file's length is not a multiple of 2352
        // bytes.
        recorder.addPlainArg("-pad");
        if (args.dao) recorder.addPlainArg("-dao");
        if (args.trackInfoFiles) {
            // Takes the texts and track data from the info files beside the audio files and writes
            // them as CD-Text.
            recorder.addPlainArg("-text");
            recorder.addPlainArg("-useinfo");
        }
        break;
    case WriteArgs::DISC_IMAGE:
        recorder.addPlainArg("-data");
        recorder.addPlainArg("padsize=64s");
        break;
    }
    for (const std::string& track : args.tracks) recorder.addPlainArg(track);
}

int CdWriter::speedOf(int jobSpeed, int defaultSpeed) {
    return jobSpeed > 0 ? jobSpeed : defaultSpeed;
}

// Estimates in whole seconds and adds a fifth as reserve. A fast blank at speed 4 gives 240 / 4 +
// 9 = 69, then 82. Any mode without "fast" in its name counts as a full blank; with an unknown
// disc size that is 4800, then 5760.
int CdWriter::blankSeconds(const std::string& mode, int blocksTotal, int writeSpeed) {
    // An unknown speed counts as 1, which avoids a division by zero and gives the longest
    // estimate.
    int speed = writeSpeed > 0 ? writeSpeed : 1;
    int seconds;
    if (mode.find("fast") != std::string::npos)
        seconds = 240 / speed + 9;
    else if (blocksTotal > 0)
        seconds = (blocksTotal / CdrecordParser::kBlocksPerSecond) / speed + 9;
    else
        seconds = 4800;
    return seconds * 12 / 10;
}

// Stays below 100 because the end is told only when the recorder has succeeded. 41 of 82 seconds
// give 50, while 90 of 82, or an estimate of 0, give 99.
double CdWriter::blankPercent(long elapsed, int estimate) {
    double percent = estimate > 0 ? static_cast<double>(elapsed) * 100.0 / estimate : 100.0;
    return percent >= 100.0 ? 99.0 : percent;
}

JobEvent CdWriter::capacity(const MediumInfo& medium) {
    // Equal current and total blocks mean that no session has been written yet, and the first
    // session needs a different lead allowance from later ones.
    int lead = medium.blocksCurrent == medium.blocksTotal ? CdrecordParser::kFirstLeadBlocks
                                                          : CdrecordParser::kLaterLeadBlocks;
    // On a nearly full disc the lead can exceed what remains; the free space is then 0 and not
    // negative.
    int free = std::max(0, medium.blocksRemaining - lead);
    // With 2048-byte sectors a block counts as 4 half kilobytes, so 1000 blocks give 2000.
    // Widening before the multiplication keeps large discs from overflowing an int.
    auto kilobytes = [&medium](int blocks) { return static_cast<long long>(blocks) * (medium.sectorSize / 512) / 2; };
    return JobEvent::ofCapacity(kilobytes(medium.blocksTotal), kilobytes(medium.blocksCurrent), kilobytes(free));
}

int CdWriter::fixationPercent(int ticks, int fixationSeconds) {
    int seconds = fixationSeconds > 0 ? fixationSeconds : kUnknownFixationSeconds;
    // Fixation may outlast its estimate, so the result is capped: 300 ticks of 240 seconds still
    // give 100.
    return std::min(100, ticks * 100 / seconds);
}

std::string CdWriter::failureText(const CdrecordParser& parser) {
    // The parser may have no text, null or empty, and the exception still needs a message.
    const char* text = parser.errorText();
    return text != nullptr && *text != '\0' ? text : "unknown cdrecord error";
}

// ------------------------------------------------------------ writing

void CdWriter::run_cdrecord() {
    // Each pass is a complete new recorder run. The loop ends with a success or with an exception
    // that no retry rule covers.
    for (int attempt = 1;; ++attempt) {
        try {
            run_cdrecord2();
            return;
        } catch (Exception* e) {
            // Takes ownership at once, so the exception is deleted on the paths that try again.
            ExceptionPtr owned(e);
            // A calibration fault is retried after the first and second attempts, each time with
            // the disc ejected and loaded again; the third failure goes to the caller.
            if (e->is(Exception::Kind::POWER_CALIBRATION) && attempt < 3) {
                MediumInspection tray(server_);
                tray.eject();
                tray.load();
            } else if (e->is(Exception::Kind::RESTART_WITHOUT_MULTI) && attempt == 1) {
                // Only this write goes without multi-session: the copies on
                // other writers share the job's options and have discs of
                // their own.
                closeDisc_ = true;
            } else {
                // Gives up the ownership for the next handler; otherwise the exception would be
                // deleted while it is on its way there.
                throw owned.release();
            }
            log(3, "Server::run_cdrecord() retry " + std::to_string(attempt));
        }
    }
}

void CdWriter::run_cdrecord2() {
    log(4, "Server::run_cdrecord2");
    beginWriting(WriterEntry::WRITING);

    // Collected before any child process is started, so an empty session fails without leaving a
    // process behind.
    WriteArgs args = writeArgs();
    Cdrecord recorder(config_, index_, &medium());
    if (args.overburn) recorder.setOverburn(true);
    addWriteArgs(recorder, args);

    std::unique_ptr<Process> imageTool;
    if (args.source == WriteArgs::DATA_DISC && args.onTheFly) {
        imageTool = startImageTool();
        // The recorder gets a descriptor of its own, separate from the image tool's. Close-on-exec
        // keeps it out of other programs started meanwhile, which could otherwise hold the pipe
        // open.
        int input = ::fcntl(imageTool->stdoutFd(), F_DUPFD_CLOEXEC, 0);
        if (input < 0) throw new Exception("%s", "cannot connect mkisofs and cdrecord");
        recorder.setStdin(input);
    }
    recorder.logCommandLine();
    copyOutput(recorder);
    recorder.start(nullptr, false);

    bool stopped = followRecorder(recorder, imageTool.get());
    // After a stop the recorder is still running and must be ended; otherwise its output has ended
    // and its own exit status is wanted.
    int result = stopped ? recorder.terminate() : recorder.getResult();
    if (imageTool) {
        // The recorder has taken what it wanted: an image tool still writing
        // would wait for ever on the pipe.
        int imageResult = imageTool->terminate();
        // The image tool's result goes only to the debug log, as it may just reflect the
        // termination above; the recorder's result decides about the burn.
        debugf("imageOTF", "mkisofs result = %d", imageResult);
    }
    if (result != 0) {
        std::string failure = failureText(recorder);
        throw new Exception(failureKind(failure), failure.c_str());
    }
    if (medium().singleSession) tell(JobEvent::ofStage(JobStage::DISC_CLOSED));
}

CdWriter::WriteArgs CdWriter::writeArgs() {
    const JobOptions& options = server_.options();
    WriteArgs args;
    args.recorderArgs = config_.getActiveValue("cdrecordArgs").str();
    args.overburn = options.overburn != 0;
    args.overburnArgs = config_.getActiveValue("overburnSupportArgs").str();
    args.dao = options.dao != 0;
    args.wantsTAO = config_.getActiveBoolean("cdrecordWantsTAO");
    args.useBurnFree = config_.getActiveBoolean("useBurnFree");
    args.burnFreeCapable = entry().burnFreeCapable != 0;
    args.laserOff = options.laserOff != 0;
    args.laser = config_.laser();
    args.gracetime = gracetimeArg(config_);
    // closeDisc_ is set by run_cdrecord for its second attempt and closes the disc even if the job
    // asked for multi-session.
    args.closeDisc = options.closeCD != 0 || closeDisc_;
    args.speed = options.speed;
    args.defaultSpeed = config_.getActiveInt("defaultSpeed");
    args.onTheFly = config_.imageOnTheFly();
    args.imageSectors = medium().imageSectors;
    args.imageFile = device().imageFile.str();

    // The job took the tracks from the session before its threads started.
    const std::vector<std::string>& tracks = server_.job().tracks();
    // Also protects tracks.front() below, which needs at least one track.
    if (tracks.empty()) throw new Exception("%s", "empty session");
    const Session* session = server_.session();
    // A job may have no session; it then counts as having no info files.
    args.trackInfoFiles = session != nullptr && session->hasTrackInfoFiles();
    // The track list stays empty for a data disc, because its content comes through the image file
    // or the image tool.
    if (server_.job().dataDisc()) {
        args.source = WriteArgs::DATA_DISC;
        return args;
    }
    // The first track decides for the whole disc: "01.wav" makes an audio disc, a name without
    // ".wav" a disc image. The match is case-sensitive and may lie anywhere in the name.
    args.source = tracks.front().find(".wav") != std::string::npos ? WriteArgs::AUDIO_CD : WriteArgs::DISC_IMAGE;
    args.tracks = tracks;
    return args;
}

int CdWriter::gracetimeArg(Config& config) {
    // One lock from lookup to use: an item added meanwhile shifts the indexes.
    MutexLock guard(config.lock());
    const ConfigItem& item = config.item(config.findItem("gracetime"));
    int value = item.intValue(ConfigItem::ACTIVE);
    // A value equal to the default gives -1, and the callers then leave the argument out, so the
    // recorder's own grace time holds. With a default of 9, an active 9 gives -1 and an active 3
    // gives 3.
    return value != item.intValue(ConfigItem::DEFAULT) ? value : -1;
}

std::unique_ptr<Process> CdWriter::startImageTool() {
    auto tool = std::make_unique<Process>(ToolPath::programPath(config_, "mkisofs").cText());
    IsoImage(server_).buildImageArgs(*tool);
    // The check matters because sched_setscheduler takes pid 0 as the calling thread, which would
    // raise the server instead of the tool.
    if (tool->getPid() > 0) raisePriority(tool->getPid());
    // Without the tool's output there is nothing to connect to the recorder's input.
    if (tool->stdoutFd() < 0) throw new Exception("%s", "can't make CD-image");
    return tool;
}

// The image tool must not starve the recorder: real-time round-robin. A
// server without that right asks the scheduler tool.
void CdWriter::raisePriority(int pid) {
    struct sched_param param;
    std::memset(&param, 0, sizeof param);
    param.sched_priority = kImageToolPriority;
    if (::sched_setscheduler(pid, SCHED_RR, &param) == 0) return;
    Process scheduler(config_.getActiveValue("setSchedulerPath").cText());
    scheduler.addArg("%d", pid);
    scheduler.addPlainArg("RR");
    scheduler.addArg("%d", kImageToolPriority);
    // A failure here is only logged; the burn goes on at the normal priority.
    if (scheduler.run() != 0) log(2, "Cannot set mkisofs scheduler to RR " + std::to_string(kImageToolPriority));
}

// Serves the recorder's output and the image tool's errors in one loop. Returns true when a
// recorder line asked to stop and false when the output ended by itself; run_cdrecord2 picks
// terminate or getResult by that.
bool CdWriter::followRecorder(Cdrecord& recorder, Process* imageTool) {
    int fixTicks = 0;
    int noDeviceCount = 0;
    bool imageOpen = imageTool != nullptr && imageTool->stderrFd() >= 0;
    for (;;) {
        // The one-second ticks last only while the percent is below 100. After "Fixating time:" or
        // enough ticks the longer recorder timeout applies again.
        bool fixating = entry().state == WriterEntry::FIXATING && entry().percent <= 99;
        bool watchImage = imageOpen && !fixating;
        Process::IoReady ready = recorder.waitForIo(Process::OUTPUT | (watchImage ? Process::ERRORS : 0),
                                                    fixating ? 1 : ToolTimeouts::current().recorder, imageTool);
        if (ready.timedOut) {
            // Silence is an error outside the ticks. With an estimate of 240 seconds, tick 240
            // reaches 100 percent, and the next wait has the recorder's full timeout; the tick
            // limit takes effect only for estimates above 606 seconds.
            if (!fixating || fixTicks >= kMaxFixTicks)
                throw new Exception(Exception::Kind::TIMEOUT, Cdrecord::kTimeoutText);
            fixationTick(fixTicks, recorder.fixationSeconds());
            continue;
        }
        if (ready.errors) {
            int lines = 0;
            // The lines are only counted, but they must be read: a full error pipe would block the
            // image tool and starve the recorder. The result tells whether to go on watching,
            // since a pipe at its end is reported ready again and again.
            imageOpen = imageTool->readReadyLines([&lines](const char*) {
                ++lines;
                return true;
            });
            debugf("imageOTF", "mkisofs %d", lines);
        }
        if (!ready.output) continue;
        int lines = 0;
        bool stopped = false;
        bool open = recorder.readReadyLines([&](const char* line) {
            ++lines;
            // The count is kept by this function, so it spans all batches of lines from one
            // recorder run.
            stopped = !onRecorderLine(recorder, line, noDeviceCount);
            return !stopped;
        });
        debugf("imageOTF", "cdrecord %d", lines);
        if (!open) return stopped;
    }
}

bool CdWriter::onRecorderLine(Cdrecord& recorder, const char* line, int& noDeviceCount) {
    // The raw line is told first, so the client sees it before the events derived from it.
    tell(JobEvent::ofToolOutput(JobTool::RECORDER, line));
    if (recorder.lineKind() == CdrecordParser::CAPACITY_LINE) {
        tell(capacity(medium()));
    } else if (recorder.lineKind() == CdrecordParser::PROGRESS_LINE) {
        int written = 0, total = 0;
        recorder.progressMB(written, total);
        tell(JobEvent::ofTrackProgress(written, total));
        // A total of 0 counts as complete and avoids a division by zero.
        entry().percent = total == 0 ? 100 : written * 100 / total;
        entry().fifoPercent = recorder.fifoPercent();
    } else if (TextMatch::beginsWith(line, "Fixating...")) {
        entry().fifoPercent = 100;
        entry().percent = 0;
        // State FIXATING with a percent of 0 is what switches followRecorder to its one-second
        // ticks.
        entry().state = WriterEntry::FIXATING;
        tell(JobEvent::ofStage(JobStage::FIXATING));
    } else if (TextMatch::beginsWith(line, "Fixating time:")) {
        // Ends the ticks in followRecorder, whose test needs a percent of at most 99.
        entry().percent = 100;
        tell(JobEvent::ofWholeProgress(100));
        // Both texts must be in the same line for it to count.
        logFixation(recorder.fixationSeconds());
    } else if (std::strstr(line, kNoDevice) != nullptr && std::strstr(line, kNoScsi) != nullptr) {
        // The first ten such lines are only counted, the eleventh triggers the reload, and the
        // twelfth returns false and so stops the recorder. Other lines in between do not reset the
        // count.
        if (noDeviceCount == kMaxNoDeviceLines) MediumInspection(server_).scsiReload();
        if (noDeviceCount > kMaxNoDeviceLines) return false;
        ++noDeviceCount;
    }
    return true;
}

// The caller owns the counter and passes it by reference, so the progress continues from one
// silent second to the next.
void CdWriter::fixationTick(int& fixTicks, int fixationSeconds) {
    ++fixTicks;
    int percent = fixationPercent(fixTicks, fixationSeconds);
    entry().percent = percent;
    tell(JobEvent::ofWholeProgress(percent));
    if (percent > 99)
        log(5, "Fixating percent = " + std::to_string(percent));
    else
        debug("fixating", ("percent = " + std::to_string(percent)).c_str());
}

void CdWriter::logFixation(int fixationSeconds) {
    const MediumInfo& m = medium();
    std::string text = "Fixating speed = " + std::to_string(m.writeSpeed);
    if (m.erasable) text += ", RW";
    // The same comparison as in capacity: equal block counts mean that nothing was written before.
    if (m.blocksCurrent == m.blocksTotal) text += ", first session";
    log(5, text + ", estimated = " + std::to_string(fixationSeconds));
}

// ------------------------------------------------------------ blanking

void CdWriter::run_cdrecordBlank(const std::string& mode) {
    entry().percent = 0;
    entry().state = WriterEntry::BLANKING;
    log(4, "Server::run_cdrecordBlank");
    Cdrecord recorder(config_, index_, &medium());
    recorder.addArg("blank=%s", mode.c_str());
    int gracetime = gracetimeArg(config_);
    if (gracetime >= 0) recorder.addArg("gracetime=%d", gracetime);
    recorder.addArg("speed=%d", speedOf(server_.options().speed, config_.getActiveInt("defaultSpeed")));
    recorder.addPlainArg("-v");
    recorder.logCommandLine();
    copyOutput(recorder);
    recorder.start(nullptr, false);
    time_t started = ::time(nullptr);
    // the recorder is silent while it blanks: the whole blank has a limit
    const MediumInfo& m = medium();
    // The limit is fixed once, from the same estimate that drives the displayed percent, and holds
    // from the start however much the recorder prints.
    time_t limit = started + ToolTimeouts::current().blankLimit(blankSeconds(mode, m.blocksTotal, m.writeSpeed));
    for (;;) {
        // Waits of one second let the loop check the limit and move the percent while the recorder
        // is silent.
        Process::TimedLine line = recorder.readLineWithin(1);
        // A missing line without a timeout is the end of the output; with a timeout it only means
        // that a second has passed.
        if (!line.timedOut && line.text == nullptr) break;
        if (::time(nullptr) >= limit) recorder.stopAfterTimeout(Cdrecord::kTimeoutText);
        if (line.timedOut) {
            updateBlankEstimate(mode, started);
            continue;
        }
        tell(JobEvent::ofToolOutput(JobTool::RECORDER, line.text));
    }
    if (recorder.getResult() != 0) throw new Exception("%s", failureText(recorder).c_str());
    // Told only after a good exit status, as the estimate stops at 99.
    tell(JobEvent::ofProgress(100.0));
    entry().percent = 100;
    // The recorder only listed its blank modes.
    if (mode != "help") medium().blank = 1;
}

void CdWriter::updateBlankEstimate(const std::string& mode, time_t started) {
    const MediumInfo& m = medium();
    // Computed from the clock and not from counted rounds, so rounds that brought output do not
    // slow it down.
    double percent = blankPercent(static_cast<long>(::time(nullptr) - started),
                                  blankSeconds(mode, m.blocksTotal, m.writeSpeed));
    tell(JobEvent::ofProgress(percent));
    entry().percent = static_cast<int>(percent);
}
