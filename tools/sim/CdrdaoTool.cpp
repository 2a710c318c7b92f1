// SPDX-License-Identifier: GPL-2.0-or-later
#include "CdrdaoTool.h"

#include <algorithm>

#include "Pause.h"
#include "ToolDrive.h"
#include "core/Exception.h"
#include "drive/DeviceAddress.h"

namespace {

// Copies CD tracks block by block between two virtual drives and prints what cdrdao would. run()
// parses the arguments, then copy() refuses a disc given as both source and target, opens the
// source before the target, checks both media and lets copyTracks() move the data. The target's
// track list is stored only after all blocks went through, and not at all in a simulation. Errors
// are thrown as Exception pointers, which run() takes over, prints and turns into exit status 1.
std::string msf(long blocks) {
    return Output::format("%02ld:%02ld:%02ld", blocks / 4500, blocks / 75 % 60, blocks % 75);
}

}  // namespace

int CdrdaoTool::run(const std::vector<std::string>& arguments) {
    out_.line("Cdrdao version 1.2.4 - Spindrake virtual drive copier");
    try {
        // The inner block catches argument errors alone, because only they are followed by the
        // usage text.
        try {
            args_.parse(arguments);
        } catch (Exception* e) {
            // The exception was made with new, so a guard holds it while its message is printed.
            ExceptionPtr owned(e);
            err_.line("ERROR: %s", e->message());
            err_.line(
                "Usage: cdrdao copy [-n] [--on-the-fly] [--simulate] [--speed N] [-v N] [--eject] "
                "--source-device DEVICE --device DEVICE");
            return 1;
        }
        return copy();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        err_.line("ERROR: %s", e->message());
        return 1;
    }
}

std::unique_ptr<VirtualDrive> CdrdaoTool::openDrive(const std::string& device) {
    auto drive = ToolDrive::open(device, true);
    // This fault is tested before identify(), so a drive that plays missing prints no
    // identification line.
    if (drive->consume(&DriveState::failNoSuchDevice)) {
        throw new Exception("Cannot open SCSI device '%s': No such device or address", device.c_str());
    }
    drive->readyForUse(true);
    DriveState& s = drive->state();
    identify(device, s);
    return drive;
}

// Shared, so that copies onto several writers read one master at once.
std::unique_ptr<VirtualDrive> CdrdaoTool::openSource(const std::string& device) {
    // readFault_ is handed over here and read again by copyTracks(), which then fails halfway
    // through the copy.
    auto drive = ToolDrive::openSource(device, readFault_);
    identify(device, drive->state());
    return drive;
}

void CdrdaoTool::identify(const std::string& device, const DriveState& s) const {
    out_.line("%s: %s %s\tRev: %s", device.c_str(), s.vendor.c_str(), s.model.c_str(), s.revision.c_str());
}

void CdrdaoTool::checkSource() {
    const DriveState& s = source_->state();
    // The medium must be known to exist before its dvd field is read on the next line.
    if (!s.hasMedium()) throw new Exception("%s: Unit not ready, giving up.", source_->path().c_str());
    if (s.blank() || s.medium->dvd) throw new Exception("%s: Cannot read disk toc.", source_->path().c_str());
}

void CdrdaoTool::checkTarget(long blocks) {
    const DriveState& s = target_->state();
    const char* path = target_->path().c_str();
    if (!s.hasMedium()) throw new Exception("%s: Unit not ready, giving up.", path);
    if (s.medium->dvd || !s.canWrite(s.medium)) throw new Exception("%s: Cannot write the medium in this drive.", path);
    if (!s.blank()) throw new Exception("%s: Medium in recorder is not empty.", path);
    // The count reaches to the end of the last track. With a capacity of 1,000 blocks and a
    // physical limit of 1,100, a copy of 1,050 blocks passes only with --overburn, and one of
    // 1,101 is refused either way.
    if (blocks > s.capacity && (!args_.overburn || blocks > s.physicalLimit())) {
        throw new Exception("Length of toc (%s, %ld blocks) exceeds capacity of CD-R (%s, %ld blocks).",
                            msf(blocks).c_str(), blocks, msf(s.capacity).c_str(), s.capacity);
    }
}

void CdrdaoTool::printToc(const std::vector<Track>& tracks) const {
    out_.line("Track   Mode    Flags  Start                Length");
    out_.line("------------------------------------------------------------");
    int number = 1;
    for (const Track& t : tracks) {
        // msf() counts 75 blocks to a second and 4,500 to a minute, without an offset: a start at
        // block 4,650 prints as 01:02:00.
        out_.line("%2d      %-5s   %d      %s(%6ld)     %s(%6ld)", number++, t.audio ? "AUDIO" : "DATA",
                  t.audio ? 0 : 4, msf(t.start).c_str(), t.start, msf(t.size).c_str(), t.size);
    }
    // back() needs at least one track. The lead-out begins where the last track ends and takes
    // over its mode and flags.
    const Track& last = tracks.back();
    out_.line("Leadout %-5s   %d      %s(%6ld)", last.audio ? "AUDIO" : "DATA", last.audio ? 0 : 4,
              msf(last.end()).c_str(), last.end());
}

int CdrdaoTool::copy() {
    // The resolved addresses are compared before either drive is opened, so two spellings of one
    // disc are caught before any lock is taken.
    if (VirtualDrive::sameDisc(DeviceAddress::resolve(args_.source), DeviceAddress::resolve(args_.device))) {
        throw new Exception("Source and destination device are the same.");
    }
    source_ = openSource(args_.source);
    target_ = openDrive(args_.device);
    out_.line("Using driver: Generic SCSI-3/MMC - Version 2.0 (options 0x0000)");
    // This has to come before the track list is used, as a blank source offers no tracks for the
    // back() calls below.
    checkSource();
    std::vector<Track> tracks;
    for (const Track& t : source_->state().tracks) {
        // Tracks of later sessions are dropped here, so the length checked against the target ends
        // with session 1.
        if (t.session == 1) tracks.push_back(t);
    }
    out_.line("Reading toc data...");
    printToc(tracks);
    checkTarget(tracks.back().end());
    DriveState& s = target_->state();
    // A speed of 0 and a missing --speed both choose the drive's own speed. A higher wish is
    // capped: 52 on a 48x drive gives 48.
    int speed = args_.speed > 0 ? std::min(args_.speed, s.cdSpeed) : s.cdSpeed;
    out_.line(args_.simulate ? "Starting write simulation at speed %d..." : "Starting write at speed %d...", speed);
    if (!args_.noPause) {
        out_.line("Pausing 10 seconds - hit CTRL-C to abort.");
        Pause::milliseconds(10000);
    }
    out_.line("Process can be aborted with QUIT signal (usually CTRL-\\).");
    if (target_->consume(&DriveState::failPowerCalibration)) {
        throw new Exception("Power calibration failed (power calibration area error).");
    }
    if (s.burnfree) out_.line("Turning BURN-Proof on");
    copyTracks(tracks);
    out_.line("Flushing cache...");
    out_.line("Writing finished successfully.");
    out_.line("On-the-fly CD copying finished successfully.");
    // An error in copyTracks() leaves this function before here, so a failed copy adds no tracks
    // to the target's state.
    if (!args_.simulate) {
        s.tracks = tracks;
        s.closed = true;
        target_->save();
    }
    if (args_.eject) target_->openTray();
    return 0;
}

void CdrdaoTool::copyTracks(const std::vector<Track>& tracks) {
    bool writeFault = target_->consume(&DriveState::failWriteSense);
    long total = tracks.back().end();
    // The product is formed before the shift, so bytes are cut down to whole megabytes.
    long totalMB = total * VirtualDrive::kBlock >> 20;
    const long chunk = 512;
    std::vector<char> buffer(static_cast<size_t>(chunk * VirtualDrive::kBlock));
    long done = 0;
    int number = 1;
    for (const Track& t : tracks) {
        out_.line("Writing track %02d (mode %s)...", number++, t.audio ? "AUDIO/AUDIO " : "MODE1/MODE1 ");
        for (long block = t.start; block < t.end(); block += chunk) {
            // The last piece of a track is shortened, so no piece reaches into the next track.
            long count = std::min(chunk, t.end() - block);
            // Faults strike at the first piece that passes the middle. With one track of 2,048
            // blocks from block 0, two pieces of 512 are copied and the third fails, since 1,024 +
            // 512 is more than 1,024.
            bool half = done + count > total / 2;
            if (writeFault && half) {
                // The progress text ends in a carriage return, so a line feed is needed to keep
                // the error from overwriting it.
                out_.text("\n");
                err_.line("ERROR: Write data failed (write error).");
                throw new Exception("Writing failed.");
            }
            if (readFault_ && half) {
                out_.text("\n");
                err_.line("ERROR: Read error at sector %ld: Input/output error.", block);
                throw new Exception("On-the-fly CD copying failed.");
            }
            source_->read(block, count, buffer.data());
            // A simulation still reads the source, so read errors show up there too.
            if (!args_.simulate)
                target_->write(block, buffer.data(), static_cast<size_t>(count * VirtualDrive::kBlock));
            done += count;
            out_.text("Wrote %ld of %ld MB (Buffer 100%%).\r", done * VirtualDrive::kBlock >> 20, totalMB);
            Pause::milliseconds(target_->state().slowWriteMs);
        }
    }
    out_.text("\n");
    out_.line("Wrote %ld blocks. Buffer fill min 100%%/max 100%%.", done);
}
