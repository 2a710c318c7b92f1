// SPDX-License-Identifier: GPL-2.0-or-later
#include "MediaInfoTool.h"

#include <algorithm>

#include "ToolDrive.h"
#include "core/Exception.h"

// Prints a text report on the drive and its medium, built from the drive state alone. run()
// accepts exactly one argument that is neither empty nor an option, and turns an exception from
// identify() into an error line and result 1. identify() prints as it goes, so lines already shown
// stay when a later check throws. The disc and track sections all follow from the blank, closed
// and overwritable state together with the track list.
int MediaInfoTool::run(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1 || arguments[0].empty() || arguments[0][0] == '-') {
        err_.line("usage: dvd+rw-mediainfo /dev/dvd");
        return 1;
    }
    try {
        return identify(arguments[0]);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        err_.line(":-( %s", e->message());
        return 1;
    }
}

int MediaInfoTool::identify(const std::string& device) {
    auto drive = ToolDrive::open(device, true);
    if (drive->consume(&DriveState::failNoSuchDevice)) {
        throw new Exception("unable to open64(\"%s\",O_RDONLY): No such device or address", device.c_str());
    }
    drive->attendTray();
    DriveState& s = drive->state();
    // Polls still pending are dropped rather than waited for; the state is saved only when there
    // was something to clear.
    if (s.notReadyPolls > 0) {
        s.notReadyPolls = 0;
        drive->save();
    }
    out_.line("INQUIRY:                [%-8s][%-16s][%-4s]", s.vendor.c_str(), s.model.c_str(), s.revision.c_str());
    // Checked after the inquiry line, which needs no medium and so appears for an empty drive too.
    if (s.trayOpen || !s.hasMedium()) throw new Exception("no media mounted, exiting...");
    const MediumType* type = s.medium;
    int speed = s.maxSpeed();
    // KB/s for one speed step, by medium family: speed 4 on a DVD prints 4 * 1385 = 5540KB/s, on a
    // CD 4 * 176 = 704KB/s.
    int unit = type->dvd ? 1385 : 176;
    out_.line("GET [CURRENT] CONFIGURATION:");
    out_.line(" Mounted Media:         %s", s.profileName());
    out_.line(" Media ID:              SPNDRK/%s", type->name);
    out_.line(" Current Write Speed:   %.1fx%d=%dKB/s", static_cast<double>(speed), unit, speed * unit);
    out_.line(" Write Speed #0:        %.1fx%d=%dKB/s", static_cast<double>(speed), unit, speed * unit);
    if (type->dvd) {
        out_.line("READ DVD STRUCTURE[#0h]:");
        out_.line(" Media Book Type:       00h, %s book [revision 0]", type->name);
        out_.line(" Legacy lead-out at:    %ld*2KB=%lld", s.capacity, static_cast<long long>(s.capacity) * 2048);
    }
    // The order matters: blank wins over the rest, and an overwritable medium counts as complete
    // even when it is not closed.
    const char* disc = s.blank() ? "blank" : (s.closed ? "complete" : (s.overwritable() ? "complete" : "appendable"));
    out_.line("READ DISC INFORMATION:");
    out_.line(" Disc status:           %s", disc);
    // A disc that is not closed counts one session beyond those recorded: two recorded sessions
    // print 3, or 2 once closed.
    out_.line(" Number of Sessions:    %d", s.blank() ? 1 : s.sessionCount() + (s.closed ? 0 : 1));
    out_.line(" State of Last Session: %s", s.blank() ? "empty" : (s.closed ? "complete" : "empty"));
    out_.line(" \"Next\" Track:          %d", static_cast<int>(s.tracks.size()) + (s.closed ? 0 : 1));
    out_.line(" Number of Tracks:      %d", static_cast<int>(s.tracks.size()) + (s.closed ? 0 : 1));
    long free = std::max(0L, s.capacity - s.nextWritable());
    if (s.blank()) {
        out_.line("READ TRACK INFORMATION[#1]:");
        out_.line(" Track State:           blank");
        out_.line(" Track Start Address:   0*2KB");
        out_.line(" Next Writable Address: 0*2KB");
        out_.line(" Free Blocks:           %ld*2KB", s.capacity);
        out_.line(" Track Size:            %ld*2KB", s.capacity);
    } else {
        int number = 1;
        for (const Track& t : s.tracks) {
            out_.line("READ TRACK INFORMATION[#%d]:", number++);
            out_.line(" Track State:           complete");
            out_.line(" Track Start Address:   %ld*2KB", t.start);
            out_.line(" Free Blocks:           0*2KB");
            out_.line(" Track Size:            %ld*2KB", t.size);
        }
        // After the loop, number is one past the last recorded track, which is the number this
        // open track gets.
        if (!s.closed && !s.overwritable()) {
            out_.line("READ TRACK INFORMATION[#%d]:", number);
            out_.line(" Track State:           blank");
            out_.line(" Track Start Address:   %ld*2KB", s.nextWritable());
            out_.line(" Next Writable Address: %ld*2KB", s.nextWritable());
            out_.line(" Free Blocks:           %ld*2KB", free);
        }
    }
    out_.line("READ CAPACITY:          %ld*2048=%lld", s.endOfData(), static_cast<long long>(s.endOfData()) * 2048);
    return 0;
}
