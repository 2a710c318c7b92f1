// SPDX-License-Identifier: GPL-2.0-or-later
#include "VdriveCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ArgumentValue.h"
#include "core/Exception.h"
#include "core/UniqueFd.h"
#include "drive/Descriptor.h"
#include "drive/DriveState.h"
#include "drive/VirtualDrive.h"

const char* const VdriveCommand::kName = "spindrake-vdrive";

namespace {

// Splits at the first '=', so "a=b=c" gives "a" and "b=c". An empty value is allowed, an empty key
// is not.
std::pair<std::string, std::string> keyValue(const std::string& setting) {
    std::string::size_type equals = setting.find('=');
    if (equals == std::string::npos || equals == 0) throw new Exception("KEY=VALUE expected: %s", setting.c_str());
    return {setting.substr(0, equals), setting.substr(equals + 1)};
}

// The image's data become session 1 of the medium.
long copyImage(VirtualDrive& drive, const std::string& image) {
    UniqueFd fd(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) throw new Exception("cannot open %s: %s", image.c_str(), std::strerror(errno));
    std::vector<char> buffer(1024 * 1024);
    long long done = 0;
    // A read of 0 bytes ends the loop. The buffer is a whole number of blocks, so done / kBlock is
    // exact after each full read.
    while (long long n = Descriptor::readFull(fd.get(), buffer.data(), static_cast<long long>(buffer.size()), image)) {
        drive.write(static_cast<long>(done / VirtualDrive::kBlock), buffer.data(), static_cast<size_t>(n));
        done += n;
    }
    if (done == 0) throw new Exception("%s is empty", image.c_str());
    // Rounds up, so a partly filled last block counts: 5000 bytes make 3 blocks of 2048.
    return static_cast<long>((done + VirtualDrive::kBlock - 1) / VirtualDrive::kBlock);
}

// The medium in the other drive, copied block for block with its tracks, as
// if a disc written there were put in here (to serve as a master).
void copyMedium(VirtualDrive& drive, const std::string& from) {
    VirtualDrive other(from);
    other.open(false);
    const DriveState& source = other.state();
    if (!source.hasMedium()) throw new Exception("%s holds no medium", from.c_str());
    // Changes only the state in memory; the caller has to save() it once the blocks are copied.
    DriveState& s = drive.state();
    s.insert(source.medium, source.capacity);
    s.erasable = source.erasable;
    s.closed = source.closed;
    s.formatted = source.formatted;
    s.tracks = source.tracks;
    // Has to come before the loop, or it would cut away the blocks just copied.
    drive.truncate(0);
    constexpr long kChunk = 512;
    std::vector<char> buffer(kChunk * VirtualDrive::kBlock);
    for (long block = 0; block < source.endOfData(); block += kChunk) {
        // The last round takes only what is left: 1300 blocks are copied as 512, 512 and 276.
        long count = std::min(kChunk, source.endOfData() - block);
        other.read(block, count, buffer.data());
        drive.write(block, buffer.data(), static_cast<size_t>(count * VirtualDrive::kBlock));
    }
}

}  // namespace

int VdriveCommand::usage() {
    static const char* const lines[] = {
        "usage: spindrake-vdrive COMMAND DISC [ARGUMENTS]",
        "  create DISC [KEY=VALUE...]   create a drive whose disc file is DISC (state in DISC.state)",
        "  show DISC                    print the drive's state",
        "  insert DISC TYPE [capacity=BLOCKS] [image=FILE] [closed=yes|no]",
        "                               put a blank medium (or one holding FILE as session 1) in",
        "  insert DISC from=OTHER       put in a copy of the medium in drive OTHER (a master)",
        "  eject DISC                   open the tray and take the medium out",
        "  tray DISC open|close         move the tray (closing it by hand with autoload on inserts a fresh medium)",
        "  autoload DISC TYPE|keep|off  put a fresh blank TYPE medium in (or the same one back, keep)",
        "                               whenever the tray was opened",
        "  set DISC KEY=VALUE...        change any key of the state, e.g. failPowerCalibration=1",
        "TYPE is one of CD-R, CD-RW, DVD-R, DVD-RW, DVD+R, DVD+RW, DVD-RAM, DVD+R_DL.",
        "State keys: vendor model revision writes readsDVD burnfree cdSpeed dvdSpeed tray medium capacity",
        "  erasable closed formatted tracks autoload failPowerCalibration failNoSuchDevice notReadyPolls",
        "  failWriteSense failReloadDisk failOpen failRead quietExit stall stallAfter mayNotFit slowWriteMs",
        "  holdFixation",
    };
    for (const char* line : lines) err_.line("%s", line);
    return 2;
}

int VdriveCommand::run(const std::vector<std::string>& arguments) {
    // Both COMMAND and DISC must be there before they are indexed and begin() + 2 is formed.
    if (arguments.size() < 2) return usage();
    const std::string& command = arguments[0];
    const std::string& disc = arguments[1];
    std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
    try {
        if (command == "create") return create(disc, rest);
        // Commands that take no arguments test for that here, so surplus ones fall through to the
        // usage text.
        if (command == "show" && rest.empty()) return show(disc);
        if (command == "insert") return insert(disc, rest);
        if (command == "eject" && rest.empty()) return eject(disc);
        if (command == "tray") return tray(disc, rest);
        if (command == "autoload") return autoload(disc, rest);
        if (command == "set" && !rest.empty()) return set(disc, rest);
        return usage();
    } catch (Exception* e) {
        // Exceptions are thrown as pointers to heap objects, so the handler has to take ownership
        // to free them.
        ExceptionPtr owned(e);
        err_.line("%s: %s", kName, e->message());
        return 1;
    }
}

int VdriveCommand::create(const std::string& disc, const std::vector<std::string>& settings) {
    DriveState state;
    // All settings are applied before the drive is created, so a bad one leaves no drive behind.
    for (const std::string& setting : settings) {
        auto kv = keyValue(setting);
        state.set(kv.first, kv.second);
    }
    VirtualDrive::create(disc, state);
    out_.line("created virtual drive %s", disc.c_str());
    return 0;
}

int VdriveCommand::show(const std::string& disc) {
    VirtualDrive drive(disc);
    drive.open(false);
    out_.line("disc=%s", disc.c_str());
    std::string text = drive.state().format();
    // Drops the first line of the state text, in whose place the disc= line was printed. If there
    // were no newline, npos + 1 would wrap to 0 and the whole text would be printed.
    out_.raw(text.data() + text.find('\n') + 1, text.size() - text.find('\n') - 1);
    return 0;
}

int VdriveCommand::insert(const std::string& disc, const std::vector<std::string>& options) {
    if (options.empty()) return usage();
    std::string from;
    // from= counts only as the sole option; next to others it is looked up as a medium type.
    if (options.size() == 1 && ArgumentValue::keyValue(options[0], "from", from)) {
        VirtualDrive drive(disc);
        drive.open(true);
        // copyMedium() opens the other drive while this one is held exclusively, and empties this
        // one before reading, so the two must differ.
        if (VirtualDrive::sameDisc(disc, from)) throw new Exception("%s cannot take its own medium", disc.c_str());
        copyMedium(drive, from);
        drive.state().trayOpen = false;
        drive.save();
        out_.line("%s: %s inserted from %s", disc.c_str(), drive.state().medium->name, from.c_str());
        return 0;
    }
    const MediumType* type = MediumType::find(options[0]);
    if (type == nullptr)
        throw new Exception("unknown medium type %s; one of %s", options[0].c_str(), MediumType::names().c_str());
    // Stays 0 when no capacity= is given; a given value must lie between 1 and 100000000.
    long capacity = 0;
    std::string image;
    // Any value other than "yes" counts as no, and the option has an effect only together with
    // image=.
    bool closed = true;
    for (size_t i = 1; i < options.size(); i++) {
        std::string value;
        if (ArgumentValue::keyValue(options[i], "capacity", value))
            capacity = ArgumentValue::number(options[i], value, 1, 100000000);
        else if (ArgumentValue::keyValue(options[i], "image", value))
            image = value;
        else if (ArgumentValue::keyValue(options[i], "closed", value))
            closed = value == "yes";
        else
            throw new Exception("unknown insert option %s", options[i].c_str());
    }
    // The drive is opened only after all options have been parsed, so a bad option leaves the old
    // medium in place.
    VirtualDrive drive(disc);
    drive.open(true);
    drive.insert(type, capacity);
    if (!image.empty()) {
        Track track;
        // The image becomes the only track, its size in blocks rounded up.
        track.size = copyImage(drive, image);
        drive.state().tracks.assign(1, track);
        // An overwritable medium stays open even with closed=yes.
        drive.state().closed = closed && !drive.state().overwritable();
        drive.save();
    }
    out_.line("%s: %s inserted", disc.c_str(), type->name);
    return 0;
}

int VdriveCommand::eject(const std::string& disc) {
    VirtualDrive drive(disc);
    drive.open(true);
    drive.removeMedium();
    drive.openTray();
    out_.line("%s: tray open, no medium", disc.c_str());
    return 0;
}

int VdriveCommand::tray(const std::string& disc, const std::vector<std::string>& options) {
    if (options.size() != 1 || (options[0] != "open" && options[0] != "close")) return usage();
    VirtualDrive drive(disc);
    drive.open(true);
    if (options[0] == "open")
        drive.openTray();
    else
        drive.closeTray(true);
    // Read after the move, because closing the tray by hand can put in a fresh medium when
    // autoload is on.
    const DriveState& s = drive.state();
    out_.line("%s: tray %s, medium %s", disc.c_str(), s.trayOpen ? "open" : "closed",
              s.hasMedium() ? s.medium->name : "none");
    return 0;
}

int VdriveCommand::autoload(const std::string& disc, const std::vector<std::string>& options) {
    if (options.size() != 1) return usage();
    // A shorthand: "autoload DISC keep" does the same as "set DISC autoload=keep".
    return set(disc, {"autoload=" + options[0]});
}

int VdriveCommand::set(const std::string& disc, const std::vector<std::string>& settings) {
    VirtualDrive drive(disc);
    drive.open(true);
    // Settings apply in order, so a later one for the same key wins. They are saved once at the
    // end, and a bad one throws before that.
    for (const std::string& setting : settings) {
        auto kv = keyValue(setting);
        drive.state().set(kv.first, kv.second);
    }
    drive.save();
    return 0;
}
