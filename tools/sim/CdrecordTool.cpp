// SPDX-License-Identifier: GPL-2.0-or-later
#include "CdrecordTool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

#include "Pause.h"
#include "RecorderWriter.h"
#include "ToolDrive.h"
#include "core/Exception.h"
#include "drive/DeviceAddress.h"

// Acts as the cdrecord program on a virtual drive. run() parses the arguments, creates the command
// trace and calls dispatch(), which runs one handler for the chosen action. A handler that works
// on the chosen drive calls openDrive() first, since drive_ is empty until then, and loadMedium()
// before it looks at the disc. blank() and write() change the drive's state in memory and then
// save it, so an error thrown earlier leaves the track list as it was. Every error caught in run()
// is printed and gives exit status 255.
const char* const CdrecordTool::kName = "cdrecord";

namespace {

// MSF address of a block as the table of contents prints it.
std::string msf(long block, char separator) {
    // CD times start 150 frames, or two seconds, ahead of block 0. With ":" as the separator,
    // block 0 prints as 00:02:00.
    long frames = block + 150;
    return Output::format("%02ld:%02ld%c%02ld", frames / 4500, frames / 75 % 60, separator, frames % 75);
}

// The steady clock keeps the measured times right when the system time is changed during a run.
double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Waits until the file at path exists (a test's signal), at most the
// state's limit; an empty path holds nothing.
void holdFixation(const std::string& path) {
    if (path.empty()) return;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(DriveState::kHoldSeconds);
    while (::access(path.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < end) Pause::milliseconds(20);
}

}  // namespace

int CdrecordTool::run(const std::vector<std::string>& arguments) {
    try {
        // Only argument errors are followed by the usage lines; errors from the handlers pass to
        // the outer block.
        try {
            args_.parse(arguments);
        } catch (Exception* e) {
            // The guard takes over the exception, which was created with new, until its message is
            // printed.
            ExceptionPtr owned(e);
            err_.line("%s: %s", kName, e->message());
            err_.line("Usage: %s [options] track1...trackn", kName);
            err_.line("\nUse\t%s -help\nto get a list of valid options.", kName);
            return 255;
        }
        // The trace depends on -V and -s, so it can only be made after parsing. The handlers use
        // it without a test and rely on this step.
        trace_ = std::make_unique<ScsiTrace>(out_, err_, kName, args_.scsiVerbose > 0, args_.silent);
        return dispatch();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        err_.line("%s: %s", kName, e->message());
        return 255;
    }
}

int CdrecordTool::dispatch() {
    using Action = CdrecordArgs::Action;
    Action action = args_.action();
    // These four actions need no dev= option and must be handled before the check for it below.
    switch (action) {
    case Action::Version: return version();
    case Action::Help: return help();
    case Action::Scanbus: return scanbus();
    case Action::BlankHelp: return blankHelp();
    default: break;
    }
    if (args_.device.empty()) {
        throw new Exception("No CD/DVD-Recorder target specified. Use dev=PATH (the disc file of a virtual drive).");
    }
    switch (action) {
    case Action::Inquiry: return inquiry();
    case Action::Capabilities: return capabilities();
    case Action::Atip: return atip();
    case Action::Toc: return toc();
    case Action::MultiSession: return multiSession();
    case Action::Load: return trayCommand(true);
    case Action::Blank: return blank();
    case Action::Write: return write();
    case Action::Eject: return trayCommand(false);
    case Action::CheckDrive: return checkDrive();
    // Action::None ends here: a device was named, but there was neither a track nor a job to do.
    default: throw new Exception("No tracks specified. Need at least one.");
    }
}

int CdrecordTool::version() {
    out_.line("Cdrecord-Sim 2.01.01 (x86_64-pc-linux-gnu) virtual drive recorder of Spindrake");
    return 0;
}

int CdrecordTool::help() {
    static const char* const lines[] = {
        "Usage: cdrecord [options] track1...trackn",
        "Options:",
        "\t-version\tprint version information and exit",
        "\tdev=target\tSCSI target to use as CD/DVD-Recorder (the disc file of a virtual drive)",
        "\tgracetime=#\tset the grace time before starting to write to #.",
        "\ttimeout=#\tset the default SCSI command timeout to #.",
        "\t-verbose,-v\tincrement general verbose level by one",
        "\t-Verbose,-V\tincrement SCSI command transport verbose level by one",
        "\t-silent,-s\tdo not print status of failed SCSI commands",
        "\tdriveropts=opt\ta comma separated list of driver specific options",
        "\t-checkdrive\tcheck if a driver for the drive is present",
        "\t-prcap\t\tprint drive capabilities for MMC compliant drives",
        "\t-inq\t\tdo an inquiry for the drive and exit",
        "\t-scanbus\tscan the SCSI and IDE buses and exit",
        "\t-overburn\twrite more than the official size of a medium",
        "\t-useinfo\tuse *.inf files to overwrite audio options.",
        "\tspeed=#\t\tset speed of drive",
        "\tblank=type\tblank a CD-RW disc (see blank=help)",
        "\tfs=#\t\tSet fifo size to # (0 to disable, default is 4 MB)",
        "\t-load\t\tload the disk and exit (works only with tray loader)",
        "\t-eject\t\teject the disk after doing the work",
        "\t-dummy\t\tdo everything with laser turned off",
        "\t-msinfo\t\tretrieve multi-session info for mkisofs",
        "\t-toc\t\tretrieve and print TOC/PMA data",
        "\t-atip\t\tretrieve and print ATIP data",
        "\t-multi\t\tgenerate a TOC that allows multi session",
        "\t-waiti\t\twait until input is available before opening SCSI",
        "\t-tao\t\tWrite disk in TAO mode.",
        "\t-dao\t\tWrite disk in SAO mode.",
        "\t-sao\t\tWrite disk in SAO mode.",
        "\ttsize=#\t\tLength of valid data in next track",
        "\tpadsize=#\tAmount of padding for next track",
        "\t-text\t\tWrite CD-Text from information from *.inf files",
        "\t-audio\t\tSubsequent tracks are CD-DA audio tracks",
        "\t-data\t\tSubsequent tracks are CD-ROM data mode 1 - 2048 bytes (default)",
        "\t-isosize\tUse iso9660 file system size for next data track",
        "\t-pad\t\tPad data tracks with 15 zeroed sectors",
        "\t-nopad\t\tDo not pad data tracks (default)",
    };
    // Each line is passed as an argument and not as the format, so a percent sign in the text
    // would print unchanged.
    for (const char* line : lines) err_.line("%s", line);
    return 0;
}

int CdrecordTool::blankHelp() {
    static const char* const lines[] = {
        "Blanking options:",
        "\tall\t\tblank the entire disk",
        "\tdisc\t\tblank the entire disk",
        "\tdisk\t\tblank the entire disk",
        "\tfast\t\tminimally blank the entire disk (PMA, TOC, pregap)",
        "\tminimal\t\tminimally blank the entire disk (PMA, TOC, pregap)",
        "\ttrack\t\tblank a track",
        "\tunreserve\tunreserve a track",
        "\ttrtail\t\tblank a track tail",
        "\tunclose\t\tunclose last session",
        "\tsession\t\tblank last session",
    };
    for (const char* line : lines) err_.line("%s", line);
    return 0;
}

int CdrecordTool::scanbus() {
    banner();
    std::vector<std::string> drives = DeviceAddress::busDrives();
    // Any dev= value that begins with "ATAPI" gives a list without drives, where all eight targets
    // show "*".
    bool atapi = args_.device.compare(0, 5, "ATAPI") == 0;
    out_.line("scsibus0:");
    // The list has eight places. Missing drives show as "*", and drives beyond the eighth are left
    // out.
    for (int target = 0; target < 8; target++) {
        std::string entry = "*";
        if (!atapi && target < static_cast<int>(drives.size())) {
            // Each drive has its own try block, so one that cannot be opened is reported, stays
            // "*" and does not end the scan.
            try {
                VirtualDrive drive(drives[static_cast<size_t>(target)]);
                drive.open(false);
                const DriveState& s = drive.state();
                entry = Output::format("'%-8s' '%-16s' '%-4s' Removable CD-ROM", s.vendor.c_str(), s.model.c_str(),
                                       s.revision.c_str());
            } catch (Exception* e) {
                ExceptionPtr owned(e);
                err_.line("%s: %s", kName, e->message());
            }
        }
        out_.line("\t0,%d,0\t  %d) %s", target, target, entry.c_str());
    }
    return 0;
}

// Opens the drive named by dev= and keeps it in drive_ for the rest of the run. The tray commands
// pass false because they move the tray themselves.
void CdrecordTool::openDrive(bool attendTray) {
    drive_ = ToolDrive::open(args_.device, true);
    if (drive_->consume(&DriveState::failNoSuchDevice)) {
        throw new Exception("No such device or address. Cannot send SCSI cmd via ioctl");
    }
    if (attendTray) drive_->attendTray();
}

void CdrecordTool::banner() {
    // The first line of a normal run is the same text that -version prints.
    version();
}

void CdrecordTool::identity() {
    const DriveState& s = drive_->state();
    out_.line("scsidev: '%s'", drive_->path().c_str());
    out_.line("scsibus: 0 target: 0 lun: 0");
    trace_->ok("inquiry", {0x12, 0x00, 0x00, 0x00, 0x24, 0x00});
    out_.line("Device type    : Removable CD-ROM");
    out_.line("Version        : 5");
    out_.line("Response Format: 2");
    out_.line("Capabilities   : ");
    out_.line("Vendor_info    : '%-8s'", s.vendor.c_str());
    out_.line("Identifikation : '%-16s'", s.model.c_str());
    out_.line("Revision       : '%-4s'", s.revision.c_str());
    // A drive that writes any kind of disc takes the first name, so readsDVD only decides between
    // the names for pure readers.
    const char* kind = !s.writes.empty() ? "mmc2 DVD-R/DVD-RW" : s.readsDVD ? "mmc2 DVD-ROM" : "mmc CD-ROM";
    out_.line("Device seems to be: Generic %s.", kind);
}

// Prints the lines that most drive commands begin with. It needs an open drive but no disc.
void CdrecordTool::header() {
    banner();
    identity();
    out_.line("Using generic SCSI-3/mmc   CD-R/CD-RW driver (mmc_cdr).");
    out_.line("Driver flags   : MMC-3 SWABAUDIO%s", drive_->state().burnfree ? " BURNFREE" : "");
    out_.line("Supported modes: TAO PACKET SAO SAO/R96P SAO/R96R RAW/R16 RAW/R96P RAW/R96R");
}

// TEST UNIT READY as the drive answers it now; a drive that is becoming
// ready uses up one of its not-ready polls.
bool CdrecordTool::testUnitReady() {
    static const std::vector<int> cdb{0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    DriveState& s = drive_->state();
    bool ready = false;
    // The open tray is tested first, so no not-ready poll is used up while the tray is out.
    if (s.trayOpen) {
        trace_->fail("test unit ready", cdb, Sense::kTrayOpen);
    } else if (drive_->consume(&DriveState::notReadyPolls)) {
        trace_->fail("test unit ready", cdb, Sense::kBecomingReady);
    } else if (!s.hasMedium()) {
        trace_->fail("test unit ready", cdb, Sense::kTrayClosedEmpty);
    } else {
        trace_->ok("test unit ready", cdb);
        ready = true;
    }
    // This code follows the tray and the disc alone. A drive that is still becoming ready with a
    // disc inside therefore reports the same value as a ready one.
    trace_->modeSense(s.trayOpen ? 0x71 : (s.hasMedium() ? 0x00 : 0x70));
    return ready;
}

void CdrecordTool::loadMedium() {
    DriveState& s = drive_->state();
    if (s.trayOpen) drive_->closeTray(false);
    // The recorder waits for a drive that is becoming ready.
    if (s.notReadyPolls > 0) {
        // The waiting is only played: the counter drops to 0 at once, and saving it lets the next
        // run find the drive ready.
        s.notReadyPolls = 0;
        drive_->save();
    }
    if (!s.hasMedium()) {
        // With -V the failed test is shown before the error. As the polls were cleared above, it
        // does not answer that the drive is becoming ready.
        if (args_.scsiVerbose > 0) testUnitReady();
        throw new Exception("No disk / Wrong disk!");
    }
}

// Needs loadMedium() to have succeeded, as it reads the medium directly.
void CdrecordTool::requireWritableCd() {
    const DriveState& s = drive_->state();
    if (s.medium->dvd) throw new Exception("Found DVD media but DVD-R/DVD-RW support code is missing.");
    if (!s.canWrite(s.medium)) {
        throw new Exception("Sorry, no CD/DVD-Recorder or unsupported CD/DVD-Recorder found on this target.");
    }
}

// Works with an empty drive, because it never calls loadMedium(). The unit test is shown only with
// -V.
int CdrecordTool::inquiry() {
    openDrive(true);
    banner();
    identity();
    if (args_.scsiVerbose > 0) testUnitReady();
    return 0;
}

int CdrecordTool::capabilities() {
    openDrive(true);
    header();
    const DriveState& s = drive_->state();
    auto line = [&](bool does, const char* what) { out_.line("  Does %s%s", does ? "" : "not ", what); };
    // Looks each type up by name and asks the drive state, so the lines below follow the
    // configured drive.
    auto writes = [&](const char* type) { return s.canWrite(MediumType::find(type)); };
    out_.line("\nDrive capabilities, per MMC-3 page 2A:\n");
    line(true, "read CD-R media");
    line(writes("CD-R"), "write CD-R media");
    line(true, "read CD-RW media");
    line(writes("CD-RW"), "write CD-RW media");
    line(s.readsDVD, "read DVD-ROM media");
    line(s.readsDVD, "read DVD-R media");
    line(writes("DVD-R") || writes("DVD-RW"), "write DVD-R media");
    line(s.readsDVD, "read DVD-RAM media");
    line(writes("DVD-RAM"), "write DVD-RAM media");
    if (writes("DVD+R") || writes("DVD+RW")) out_.line("  Does write DVD+R/DVD+RW media");
    line(true, "support test writing");
    out_.text("\n");
    line(true, "read Mode 2 Form 1 blocks");
    line(true, "read Mode 2 Form 2 blocks");
    line(true, "read digital audio blocks");
    line(true, "return R-W subcode information");
    line(true, "support C2 error pointers");
    line(true, "support CD bar code");
    line(true, "lock media on power up via prevent jumper");
    line(true, "allow media to be locked in the drive via PREVENT/ALLOW command");
    line(s.burnfree, "support Buffer-Underrun-Free recording");
    out_.line("  Loading mechanism type: tray");
    out_.line("  Does support ejection of CD via START/STOP command");
    int cd = s.cdSpeed;
    // A drive that reads no DVDs shows 0 here, whatever dvdSpeed holds.
    int dvd = s.readsDVD ? s.dvdSpeed : 0;
    // One CD speed step counts as 176 kB/s, so a 48x drive prints 8448. The DVD speed has no part
    // in that figure.
    out_.line("  Maximum read  speed: %5d kB/s (CD %3dx, DVD %2dx)", cd * 176, cd, dvd);
    out_.line("  Current read  speed: %5d kB/s (CD %3dx, DVD %2dx)", cd * 176, cd, dvd);
    // A reader writes at no speed.
    int cdWrite = s.writes.empty() ? 0 : cd, dvdWrite = s.writes.empty() ? 0 : dvd;
    out_.line("  Maximum write speed: %5d kB/s (CD %3dx, DVD %2dx)", cdWrite * 176, cdWrite, dvdWrite);
    out_.line("  Current write speed: %5d kB/s (CD %3dx, DVD %2dx)", cdWrite * 176, cdWrite, dvdWrite);
    out_.line("  Buffer size in KB: 2048");
    return 0;
}

// Needs a loaded medium. blank() and write() have refused DVDs before they call this, so the DVD
// branch serves atip() alone.
void CdrecordTool::printAtip() {
    const DriveState& s = drive_->state();
    if (s.medium->dvd) {
        out_.line("Mounted media class:      DVD");
        out_.line("Mounted media type:       %s", s.medium->name);
        out_.line("  %s", s.erasable ? "Is erasable" : "Is not erasable");
        return;
    }
    out_.line("ATIP info from disk:");
    out_.line("  Indicated writing power: 4");
    out_.line("  %s", s.erasable ? "Is erasable" : "Is not erasable");
    out_.line("  Disk sub type: Medium Type A, low Beta category (A-) (2)");
    out_.line("  ATIP start of lead in:  -11849 (97:24/01)");
    // The capacity is the block where the lead-out would start. For 359,849 blocks, 150 are added
    // and 359,999 frames print as 79:59/74.
    out_.line("  ATIP start of lead out: %ld (%s)", s.capacity, msf(s.capacity, '/').c_str());
    out_.line("Disk type:    %s", s.medium->discType);
    out_.line("Manuf. index: 3");
    out_.line("Manufacturer: Spindrake virtual media");
}

int CdrecordTool::atip() {
    openDrive(true);
    header();
    loadMedium();
    printAtip();
    return 0;
}

int CdrecordTool::toc() {
    openDrive(true);
    header();
    loadMedium();
    const DriveState& s = drive_->state();
    // Besides giving the drive's answer, this protects the back() call at the end, which needs at
    // least one track.
    if (s.blank()) throw new Exception("Cannot read TOC header");
    out_.line("first: 1 last %d", static_cast<int>(s.tracks.size()));
    int number = 1;
    for (const Track& t : s.tracks) {
        // The number in brackets is the address in quarter blocks of 512 bytes: a track at block
        // 1,000 shows 4000.
        out_.line("track:%4d lba: %9ld (%9ld) %s adr: 1 control: %d mode: %d", number++, t.start, t.start * 4,
                  msf(t.start, ':').c_str(), t.audio ? 0 : 4, t.audio ? 0 : 1);
    }
    // The lead-out line uses the end of the recorded data and the kind of the last track.
    long end = s.endOfData();
    out_.line("track:lout lba: %9ld (%9ld) %s adr: 1 control: %d mode: -1", end, end * 4, msf(end, ':').c_str(),
              s.tracks.back().audio ? 0 : 4);
    return 0;
}

// Prints the start of the last session and the next writable block, such as "0,11400". It leaves
// out header(), so that the pair is not buried in other text for the program that reads it.
int CdrecordTool::multiSession() {
    openDrive(true);
    loadMedium();
    const DriveState& s = drive_->state();
    if (s.blank()) throw new Exception("Cannot read session offset");
    // A closed disc takes no further session, so there is no next address to report.
    if (s.closed) throw new Exception("Cannot read first writable address");
    out_.line("%ld,%ld", s.lastSessionStart(), s.nextWritable());
    return 0;
}

int CdrecordTool::trayCommand(bool load) {
    // The tray is not attended to here, so its position changes only by the move asked for.
    openDrive(false);
    if (load)
        drive_->closeTray(false);
    else
        drive_->openTray();
    return 0;
}

// The opening itself is the test: it throws when there is no such drive. A disc is not needed.
int CdrecordTool::checkDrive() {
    openDrive(true);
    header();
    return 0;
}

void CdrecordTool::printBlocks(long trackBlocks) {
    const DriveState& s = drive_->state();
    // The room left is kept from going below 0 when data already reaches past the capacity. The
    // remaining count may still be negative: with 100 blocks free and a track of 150 it prints
    // -50.
    long current = std::max(0L, s.capacity - s.nextWritable());
    out_.line("Blocks total: %ld Blocks current: %ld Blocks remaining: %ld", s.capacity, current,
              current - trackBlocks);
}

void CdrecordTool::startWriting(const char* mode, bool multi) {
    // Without speed=, or with speed=0, the drive's highest speed is used, and a larger wish is cut
    // down to it.
    int speed = args_.speed > 0 ? std::min(args_.speed, drive_->state().maxSpeed()) : drive_->state().maxSpeed();
    out_.line("Starting to write CD/DVD at speed %d in %s %s mode for %s session.", speed,
              args_.dummy ? "dummy" : "real", mode, multi ? "multi" : "single");
    countdown();
}

// The grace time before writing starts; the backspaces end each redraw, so
// a reader sees every step at once.
void CdrecordTool::countdown() {
    // These are 13 backspaces, the length of "%4d seconds.", so each new number covers the old one
    // exactly. A change to that text needs the same change here.
    static const char* const back = "\b\b\b\b\b\b\b\b\b\b\b\b\b";
    // Without gracetime= the count starts at 9. With gracetime=0 the loop is skipped and writing
    // starts at once.
    int left = args_.graceTime >= 0 ? args_.graceTime : 9;
    out_.text("Last chance to quit, starting %s write in %4d seconds.", args_.dummy ? "dummy" : "real", left);
    while (left > 0) {
        out_.text("%s", back);
        Pause::milliseconds(1000);
        left--;
        out_.text("%4d seconds.", left);
    }
    out_.text(" Operation starts.\n");
}

// All refusals come before the countdown. The text and the pause are the same in a dummy run, and
// only the block under the dummy test changes the disc.
int CdrecordTool::blank() {
    openDrive(true);
    header();
    loadMedium();
    requireWritableCd();
    DriveState& s = drive_->state();
    if (!s.erasable) {
        trace_->fail("blank unit", {0xA1, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                     Sense::kIncompatibleMedium);
        throw new Exception("Cannot blank disk, aborting.");
    }
    out_.line("Current Secsize: 2048");
    printAtip();
    if (args_.verbose > 0) printBlocks(0);
    startWriting("BLANK", false);
    const std::string& type = args_.blank;
    auto started = std::chrono::steady_clock::now();
    if (type == "all" || type == "disc" || type == "disk")
        out_.line("Blanking entire disk");
    else if (type == "fast" || type == "minimal")
        out_.line("Blanking PMA, TOC, pregap");
    else if (type == "session")
        out_.line("Blanking last session");
    else if (type == "track")
        out_.line("Blanking a track");
    else if (type == "unclose")
        out_.line("Unclosing last session");
    else
        out_.line("Blanking %s", type.c_str());
    // The time taken is ten times the drive's slow-write setting, so a setting of 0 makes blanking
    // immediate.
    Pause::milliseconds(10L * s.slowWriteMs);
    if (!args_.dummy) {
        if (type == "session" || type == "track") {
            int last = s.sessionCount();
            // "session" removes each track of the last session and "track" stops after one. With
            // tracks in sessions 1, 1, 2, 2 the first leaves two tracks and the second leaves
            // three. The test for an empty list must come before back().
            while (!s.tracks.empty() && s.tracks.back().session == last) {
                s.tracks.pop_back();
                if (type == "track") break;
            }
            // Reopening the disc lets the next write start behind the tracks that remain.
            s.closed = false;
        } else if (type == "unclose") {
            // The tracks stay; the disc merely accepts another session again.
            s.closed = false;
        } else if (type != "unreserve" && type != "trtail") {
            s.tracks.clear();
            s.closed = false;
        }
        // endOfData() must be read after the tracks were removed, or the old data would be kept.
        drive_->truncate(s.endOfData());
        drive_->save();
    }
    out_.line("Blanking time: %8.3fs", seconds(started));
    finish();
    return 0;
}

// Runs in a strict order: wait for input, plan the tracks, open and check the drive, count down,
// write the data, and only then record the new tracks. Each throw on the way leaves the stored
// track list without them.
int CdrecordTool::write() {
    if (args_.waitInput) {
        struct pollfd input {
            0, POLLIN, 0
        };
        // Waits without a time limit until standard input has data. A signal interrupts poll()
        // with EINTR, and then the wait begins again.
        while (poll(&input, 1, -1) < 0 && errno == EINTR) {
        }
    }
    std::string target = DeviceAddress::resolve(args_.device);
    for (const TrackRequest& track : args_.tracks) {
        // Reading a track from the disc being written would mix input and output, so this is
        // refused before the drive is opened. Standard input has no path to compare.
        if (track.path != "-" && VirtualDrive::sameDisc(track.path, target)) {
            throw new Exception("Cannot read track '%s' from the drive that writes it.", track.path.c_str());
        }
    }
    RecorderWriter writer(args_, out_, err_);
    // Planning comes before openDrive(), so an error thrown by it leaves the drive untouched.
    writer.plan();
    openDrive(true);
    header();
    loadMedium();
    requireWritableCd();
    DriveState& s = drive_->state();
    if (s.closed) throw new Exception("Cannot read first writable address");
    // Numbering goes on from the disc: after three recorded tracks the first new one is 4.
    int firstTrack = static_cast<int>(s.tracks.size()) + 1;
    writer.announce(firstTrack);
    out_.line("Current Secsize: 2048");
    printAtip();
    long blocks = writer.knownBlocks();
    printBlocks(blocks);
    long start = s.nextWritable();
    // The end of the new data counts, not its size alone: a start at 300,000 plus 70,000 blocks
    // exceeds a capacity of 359,849. mayNotFit brings up the same warning for data that would fit.
    if (start + blocks > s.capacity || s.mayNotFit) {
        err_.line("%s: WARNING: Data may not fit on current disk.", kName);
        // Without -overburn the run ends here, before the countdown and before anything is
        // written.
        if (!args_.overburn) {
            err_.line("%s: Notice: Use -overburn option to write more than the official disk capacity.", kName);
            throw new Exception("Data may not fit on current disk.");
        }
        err_.line("%s: Notice: Overburning active. Trying to write more than the official disk capacity.", kName);
    }
    // This only warns. The run goes on without the protection and does not print that it is on.
    if (args_.burnfree && !s.burnfree)
        err_.line("%s: WARNING: Drive does not support Buffer-Underrun-Free recording.", kName);
    startWriting(args_.dao ? "SAO" : "TAO", args_.multi);
    out_.line("Waiting for reader process to fill input buffer ... input buffer ready.");
    if (args_.burnfree && s.burnfree) out_.line("BURN-Free is ON.");
    out_.line("Performing OPC...");
    // The prepared faults come after the countdown but before the first block, so these failures
    // leave the disc's data alone.
    if (drive_->consume(&DriveState::failPowerCalibration)) {
        trace_->fail("send opc", {0x54, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                     Sense::kPowerCalibration);
        throw new Exception("OPC failed.");
    }
    if (drive_->consume(&DriveState::failReloadDisk)) {
        // what the recorder asks when the drive lost the medium's state
        out_.line("%s: Re-load disk and hit <CR>", kName);
        throw new Exception("Cannot write medium: drive asked for a reload.");
    }
    // The fault is taken from the drive state here and passed on, because the failure belongs in
    // the middle of the writer's work.
    bool writeFault = drive_->consume(&DriveState::failWriteSense);
    auto started = std::chrono::steady_clock::now();
    // The same rule as in startWriting(), so the speed announced is the one the writer gets. The
    // two must be changed together.
    int speed = args_.speed > 0 ? std::min(args_.speed, s.maxSpeed()) : s.maxSpeed();
    writer.write(*drive_, *trace_, start, firstTrack, speed, writeFault);
    double took = seconds(started);
    out_.line("Writing  time: %8.3fs", took);
    // The chosen speed is printed here, not one worked out from the elapsed time.
    out_.line("Average write speed %5.1fx.", static_cast<double>(speed));
    out_.line("Min drive buffer fill was 99%%");
    auto fixating = std::chrono::steady_clock::now();
    out_.line("Fixating...");
    // While this waits, the new tracks are not yet in the saved state, so an observer can look at
    // the disc in the middle of fixating.
    holdFixation(s.holdFixation);
    if (args_.dummy) out_.line("WARNING: Some drives don't like fixation in dummy mode.");
    if (!args_.dummy) {
        // The number must be taken before tracks are added, since they would raise the count. All
        // tracks of this run share it.
        int session = s.sessionCount() + 1;
        for (Track track : writer.tracks()) {
            track.session = session;
            s.tracks.push_back(track);
        }
        // Without -multi the disc is closed, and a later write to it is refused by the check near
        // the top.
        s.closed = !args_.multi;
        drive_->save();
    }
    out_.line("Fixating time: %8.3fs", seconds(fixating));
    long tracksBlocks = 0;
    for (const Track& t : writer.tracks()) tracksBlocks += t.size;
    // The counts are derived from the blocks written: 1,000 blocks give 32 puts and gets and 15
    // times full. The added 1 keeps a tiny write from showing none.
    out_.line("%s: fifo had %ld puts and %ld gets.", kName, tracksBlocks / 32 + 1, tracksBlocks / 32 + 1);
    out_.line("%s: fifo was 0 times empty and %ld times full, min fill was 99%%.", kName, tracksBlocks / 64);
    finish();
    return 0;
}

// blank() and write() call this last, after the state was saved, so a tray problem cannot lose the
// result. A dummy run ejects as well.
void CdrecordTool::finish() {
    if (args_.eject) drive_->openTray();
}
