// SPDX-License-Identifier: GPL-2.0-or-later
#include "ReadcdTool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "ScsiTrace.h"
#include "ToolDrive.h"
#include "core/Exception.h"
#include "core/UniqueFd.h"
#include "drive/Descriptor.h"

// Copies blocks from the medium to the output in pieces of up to 64, with all messages and
// progress on the error output so that they cannot mix with data sent to standard output. run()
// parses and checks the options, then hands over to read(), which opens the drive, works out the
// range and calls openTarget() only once a medium is known to be there. Failures travel as
// Exception* up to run(), which prints them and returns 255.
const char* const ReadcdTool::kName = "readcd";

int ReadcdTool::run(const std::vector<std::string>& arguments) {
    try {
        // The inner try covers parsing only, so that a bad option also prints the usage text;
        // later failures print just their message.
        try {
            args_.parse(arguments);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            err_.line("%s: %s", kName, e->message());
            err_.line("Usage: %s [options]\n\tdev=target sectors=A-B f=FILE|- speed=# -noerror", kName);
            return 255;
        }
        if (args_.version) {
            out_.line("readcd-Sim 2.01.01 (x86_64-pc-linux-gnu) virtual drive reader of Spindrake");
            return 0;
        }
        if (args_.help) {
            err_.line("Usage: %s [options]\n\tdev=target sectors=A-B f=FILE|- speed=# -noerror -v", kName);
            return 0;
        }
        if (args_.device.empty()) throw new Exception("No target specified. Use dev=PATH.");
        if (args_.file.empty()) throw new Exception("No filename given. Use f=FILE or f=-.");
        return read();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        err_.line("%s: %s", kName, e->message());
        return 255;
    }
}

int ReadcdTool::openTarget() {
    // The -1 makes the UniqueFd in read() invalid, which is how read() knows to use standard
    // output and leaves it unowned.
    if (args_.file == "-") return -1;
    // The reader never follows a link planted where its output goes.
    int fd = ::open(args_.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) throw new Exception("Cannot open '%s': %s", args_.file.c_str(), std::strerror(errno));
    return fd;
}

int ReadcdTool::read() {
    auto drive = ToolDrive::open(args_.device, true);
    if (drive->consume(&DriveState::failNoSuchDevice)) {
        throw new Exception("No such device or address. Cannot send SCSI cmd via ioctl");
    }
    drive->readyForUse(true);
    DriveState& s = drive->state();
    ScsiTrace trace(err_, err_, kName, false);
    if (!s.hasMedium()) {
        trace.fail("test unit ready", {0, 0, 0, 0, 0, 0}, Sense::kTrayClosedEmpty);
        throw new Exception("No disk / Wrong disk!");
    }
    long capacity = s.endOfData();
    // A requested speed is capped at the drive's maximum; 0 or no speed option selects that
    // maximum.
    int speed = args_.speed > 0 ? std::min(args_.speed, s.maxSpeed()) : s.maxSpeed();
    err_.line("Read  speed: %5d kB/s (CD %3dx, DVD %2dx).", speed * 176, speed, s.readsDVD ? s.dvdSpeed : 0);
    err_.line("Capacity: %ld Blocks = %ld kBytes = %ld MBytes = %ld prMB", capacity, capacity * 2, capacity * 2 / 1024,
              capacity * 2048 / 1000000);
    err_.line("Sectorsize: 2048 Bytes");
    err_.line("Copy from SCSI (0,0,0) disk to file '%s'", args_.file.c_str());
    // An end given by the user is not cut to the capacity, so blocks past the data are tried and
    // reported as read errors.
    long end = args_.end >= 0 ? args_.end : capacity;
    err_.line("end: %8ld", end);
    UniqueFd file(openTarget());
    int target = file.valid() ? file.get() : STDOUT_FILENO;
    auto started = std::chrono::steady_clock::now();
    std::vector<char> buffer(64 * VirtualDrive::kBlock);
    int errors = 0;
    for (long block = args_.first; block < end;) {
        long count = std::min(64L, end - block);
        // The part of this piece that lies on the medium, 0 when it starts past the data. With 100
        // blocks of data and sectors=90-110, count is 20, readable 10 and the first bad block 100.
        long readable = std::max(0L, std::min(count, capacity - block));
        if (readable > 0) drive->read(block, readable, buffer.data());
        if (readable < count) {
            long bad = block + readable;
            // A ten-byte read command for one block, with the address in bytes 2 to 5, highest
            // byte first.
            trace.fail("read_g1",
                       {0x28, 0, static_cast<int>(bad >> 24) & 0xff, static_cast<int>(bad >> 16) & 0xff,
                        static_cast<int>(bad >> 8) & 0xff, static_cast<int>(bad) & 0xff, 0, 0, 1, 0},
                       Sense::kOutOfRange);
            if (!args_.noError) {
                // The good blocks before the bad one are still written, so the output holds
                // everything up to the failing sector.
                if (readable > 0) {
                    Descriptor::writeAll(target, buffer.data(), static_cast<size_t>(readable * VirtualDrive::kBlock),
                                         args_.file);
                }
                throw new Exception("Input/output error. Cannot read source disk at sector %ld.", bad);
            }
            // With -noerror the unreadable tail becomes zeros, which keeps later blocks at their
            // right offsets in the output. The buffer is reused, so without this it would repeat
            // data of an earlier piece. Each missing block counts as one error.
            std::memset(buffer.data() + readable * VirtualDrive::kBlock, 0,
                        static_cast<size_t>((count - readable) * VirtualDrive::kBlock));
            errors += static_cast<int>(count - readable);
        }
        Descriptor::writeAll(target, buffer.data(), static_cast<size_t>(count * VirtualDrive::kBlock), args_.file);
        block += count;
        // Ends in a carriage return so the next count overwrites it; the newline after the loop
        // closes the line.
        err_.text("addr: %8ld cnt: %ld\r", block, count);
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double kb = static_cast<double>(end - args_.first) * 2.0;
    err_.text("\n");
    if (errors > 0) err_.line("Total of %d hard read errors.", errors);
    err_.line("Time total: %.3fsec", took);
    err_.line("Read %.2f kB at %.1f kB/sec.", kb, took > 0 ? kb / took : kb);
    return 0;
}
