// SPDX-License-Identifier: GPL-2.0-or-later
#include "DvdFormatTool.h"

#include "Pause.h"
#include "ToolDrive.h"
#include "core/Exception.h"

void DvdFormatTool::parse(const std::vector<std::string>& arguments) {
    for (const std::string& a : arguments) {
        if (a == "-force" || a == "-force=full") {
            force_ = true;
        } else if (a == "-blank" || a == "-blank=full") {
            blank_ = true;
        } else if (a == "-lead-out") {
            leadOut_ = true;
        } else if (a == "-ssa" || a.compare(0, 5, "-ssa=") == 0 || a == "-gui") {
            // spare areas and the GUI progress style change nothing here
        } else if (!a.empty() && a[0] != '-' && device_.empty()) {
            // A second name without a dash reaches the error branch, since device_ is no longer
            // empty by then.
            device_ = a;
        } else {
            throw new Exception("unknown or repeated argument: %s", a.c_str());
        }
    }
    if (device_.empty()) throw new Exception("no device given");
}

int DvdFormatTool::run(const std::vector<std::string>& arguments) {
    out_.line("* BD/DVD+-RW/-RAM format utility by Spindrake virtual drives, version 7.1.");
    try {
        // The inner handler adds the usage line to parse errors; errors from format() reach the
        // outer one, which prints the message alone.
        try {
            parse(arguments);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            err_.line(":-( %s", e->message());
            err_.line(
                "- usage: dvd+rw-format [-force[=full]] [-lead-out|-blank[=full]] [-ssa[=none|default|max]] "
                "/dev/dvd");
            return 1;
        }
        return format();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        err_.line(":-( %s", e->message());
        return 1;
    }
}

int DvdFormatTool::format() {
    auto drive = ToolDrive::open(device_, true);
    if (drive->consume(&DriveState::failNoSuchDevice)) {
        throw new Exception("unable to open64(\"%s\",O_RDONLY): No such device or address", device_.c_str());
    }
    drive->readyForUse(false);
    DriveState& s = drive->state();
    if (!s.hasMedium()) throw new Exception("no media mounted, exiting...");
    if (!s.medium->dvd || !s.medium->erasable || !s.canWrite(s.medium)) {
        throw new Exception("mounted media doesn't appear to be DVD+-RW or DVD-RAM");
    }
    out_.line("* %.1fGB %s media detected.", static_cast<double>(s.capacity) * 2048 / 1e9, s.medium->name);
    // Tested before blank_, so when both options are given only the lead-out message appears and
    // the disc keeps its data.
    if (leadOut_) {
        out_.line("* relocating lead-out 100.0%%");
        return 0;
    }
    if (blank_) return blank(*drive);
    if (s.formatted && !force_) {
        out_.line("- media is already formatted, lead-out is currently at %ld KB which is 100.0%% of total capacity.",
                  s.capacity * 2);
        out_.line("- you have the option to re-run dvd+rw-format with:");
        out_.line("  -force     to enforce new format (not recommended) and wipe the data.");
        return 0;
    }
    // Eleven steps, each with a pause: a slowWriteMs of 200 makes about 2.2 seconds. The tracks
    // are cleared only after the loop.
    for (int step = 0; step <= 100; step += 10) {
        out_.line("* formatting %.1f%%", static_cast<double>(step));
        Pause::milliseconds(s.slowWriteMs);
    }
    s.tracks.clear();
    s.closed = false;
    s.formatted = true;
    drive->truncate(0);
    drive->save();
    return 0;
}

// A DVD-RW goes back to sequential recording, empty; the others are formatted anew.
int DvdFormatTool::blank(VirtualDrive& drive) {
    DriveState& s = drive.state();
    for (int step = 0; step <= 100; step += 10) {
        out_.line("* blanking %.1f%%", static_cast<double>(step));
        Pause::milliseconds(s.slowWriteMs);
    }
    s.tracks.clear();
    s.closed = false;
    // A medium whose type is overwritable stays formatted. Any other loses the flag, so a later
    // run without -force passes the "already formatted" test in format().
    if (!s.medium->overwritable) s.formatted = false;
    drive.truncate(0);
    drive.save();
    return 0;
}
