// SPDX-License-Identifier: GPL-2.0-or-later
#include "GrowisofsTool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Pause.h"
#include "ToolDrive.h"
#include "core/Exception.h"
#include "drive/Descriptor.h"
#include "drive/DeviceAddress.h"
#include "drive/IsoVolumeDescriptor.h"

namespace {

constexpr long long kChunk = 1024 * 1024;
constexpr long kBlock = VirtualDrive::kBlock;

// A partial block counts as a whole one: one byte more than n blocks gives n + 1, and 0 bytes give
// 0.
long blocksOf(long long bytes) {
    return static_cast<long>((bytes + kBlock - 1) / kBlock);
}

long long readSome(int fd, char* buffer, long long count) {
    return Descriptor::readFull(fd, buffer, count, "the data to write");
}

}  // namespace

GrowisofsTool::~GrowisofsTool() {
    // A descriptor obtained from child_ is left to that object; only one opened by openSource() is
    // closed here.
    if (inFd_ >= 0 && !imageTool_) ::close(inFd_);
}

int GrowisofsTool::run(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1 && (arguments[0] == "-version" || arguments[0] == "--version")) return version();
    // The default for failures that set no result of their own, 150 on Linux where EINVAL is 22.
    // cannotOpen(), writeFailed() and some steps replace it just before they throw.
    result_ = 128 + EINVAL;
    try {
        try {
            args_.parse(arguments);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            err_.line(":-( %s", e->message());
            err_.line("- usage: growisofs [-dvd-compat] [-overburn] [-speed=1] -[ZM] /dev/dvd <mkisofs options>");
            err_.line("         for <mkisofs options> see 'mkisofs -help'");
            return result_;
        }
        return write();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        err_.line(":-( %s", e->message());
        return result_;
    }
}

void GrowisofsTool::cannotOpen(const std::string& path, int error) {
    result_ = 128 + error;
    throw new Exception("unable to open64(\"%s\",O_RDONLY): %s", path.c_str(), std::strerror(error));
}

int GrowisofsTool::version() {
    out_.line("* growisofs by Spindrake virtual drives, version 7.1,");
    out_.line("  front-ending to %s", imageTool().c_str());
    return 0;
}

std::string GrowisofsTool::imageTool() const {
    const char* tool = std::getenv("MKISOFS");
    // An empty MKISOFS counts as unset.
    return tool != nullptr && *tool != '\0' ? tool : "mkisofs";
}

void GrowisofsTool::openSource() {
    if (!args_.hasSource) return;
    const std::string& path = args_.source;
    if (path == "/dev/zero") {
        // No descriptor is opened for zeros: inFd_ stays -1, and write() calls fillZeros() instead
        // of copy().
        zero_ = true;
        return;
    }
    // Checked before either drive is opened, so a copy onto itself stops early.
    if (VirtualDrive::sameDisc(path, DeviceAddress::resolve(args_.device))) {
        throw new Exception("%s: cannot copy a disc onto itself, aborting...", path.c_str());
    }
    if (VirtualDrive::isVirtual(path)) {
        sourceDrive_ = ToolDrive::openSource(path, readFault_);
        const DriveState& s = sourceDrive_->state();
        if (s.trayOpen || !s.hasMedium()) cannotOpen(path, ENOMEDIUM);
        // For a virtual drive the size is its end of data. The path is still opened below as a
        // plain file to read from, but the size found here is kept.
        totalBytes_ = s.endOfData() * kBlock;
    }
    inFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (inFd_ < 0) cannotOpen(path, errno);
    struct stat info;
    if (fstat(inFd_, &info) != 0 || S_ISDIR(info.st_mode)) throw new Exception("%s: not a file", path.c_str());
    if (sourceDrive_ == nullptr) {
        // A block device reports no useful st_size, so its size is found by seeking to the end;
        // the next call rewinds for copy().
        totalBytes_ = S_ISBLK(info.st_mode) ? ::lseek(inFd_, 0, SEEK_END) : info.st_size;
        ::lseek(inFd_, 0, SEEK_SET);
    }
}

void GrowisofsTool::openDrive() {
    const std::string& device = args_.device;
    drive_ = ToolDrive::open(device, true);
    if (drive_->consume(&DriveState::failNoSuchDevice)) cannotOpen(device, ENXIO);
    if (drive_->consume(&DriveState::failOpen)) cannotOpen(device, EBUSY);
    drive_->readyForUse(true);
    DriveState& s = drive_->state();
    if (!s.hasMedium()) cannotOpen(device, ENOMEDIUM);
    if (!s.medium->dvd || !s.canWrite(s.medium)) {
        throw new Exception("%s: media is not recognized as recordable DVD: %s", device.c_str(), s.medium->name);
    }
    // A requested speed is capped by the drive: 8 on a drive that does 4 gives 4. Without -speed
    // the drive's own value is used.
    speed_ = args_.speed > 0 ? std::min(args_.speed, s.dvdSpeed) : s.dvdSpeed;
}

// Decides whether the medium can take the data and where it goes. It must run before commandLine()
// and startImageTool(), which both use previous_ and start_.
void GrowisofsTool::place() {
    const DriveState& s = drive_->state();
    const char* device = args_.device.c_str();
    bool rewritable = s.overwritable();
    if (zero_ && !s.erasable)
        throw new Exception("%s: -Z %s=/dev/zero needs rewritable media, aborting...", device, device);
    if (args_.merge) {
        if (s.blank()) {
            throw new Exception("%s: no previous session found, you most likely want to use -Z option", device);
        }
        if (s.closed) throw new Exception("%s: media is closed, no session can be added, aborting...", device);
        // An overwritable disc holds one growing session, so the merge base is block 0; on a
        // sequential disc it is the start of the last session.
        previous_ = rewritable ? 0 : s.lastSessionStart();
        start_ = s.nextWritable();
        return;
    }
    // A disc with data on it is refused unless it is erasable; in that case -Z warns and writes
    // from block 0 over the old content.
    if (!s.blank() && !s.erasable) throw new Exception("%s: media is not blank, aborting...", device);
    if (!s.blank() && !args_.forced("tty")) err_.line("WARNING: %s already carries isofs!", device);
    start_ = 0;
}

// This text is for the "Executing" line only. startImageTool() builds the real argument list
// itself, so a change to the options has to be made in both places.
std::string GrowisofsTool::commandLine() const {
    const std::string& device = args_.device;
    if (zero_ || args_.hasSource) {
        return Output::format("builtin_dd if=%s of=%s obs=32k seek=0", args_.source.c_str(), device.c_str());
    }
    std::string line = imageTool();
    if (args_.merge) line += Output::format(" -C %ld,%ld -M /dev/fd/3", previous_, start_);
    for (const std::string& a : args_.imageArgs) line += " " + a;
    // seek counts units of 32k, which is 16 blocks of 2 KB: a start_ of 320 shows as seek=20.
    return line + Output::format(" | builtin_dd of=%s obs=32k seek=%ld", device.c_str(), start_ / 16);
}

void GrowisofsTool::startImageTool() {
    std::vector<std::string> argv{imageTool()};
    int disc = -1;
    // A merging image tool reads the existing disc through descriptor 3, so the drive's file is
    // opened here and handed to the child.
    if (args_.merge) {
        argv.push_back("-C");
        argv.push_back(Output::format("%ld,%ld", previous_, start_));
        argv.push_back("-M");
        argv.push_back("/dev/fd/3");
        disc = ::open(drive_->path().c_str(), O_RDONLY | O_CLOEXEC);
        if (disc < 0)
            throw new Exception("unable to open64(\"%s\",O_RDONLY): %s", drive_->path().c_str(), std::strerror(errno));
    }
    argv.insert(argv.end(), args_.imageArgs.begin(), args_.imageArgs.end());
    try {
        // The descriptor is closed here whether or not the start succeeds. The bare throw passes
        // on the same exception pointer, which run() then owns.
        child_.start(argv, disc);
    } catch (Exception*) {
        if (disc >= 0) ::close(disc);
        throw;
    }
    if (disc >= 0) ::close(disc);
    // Set only after a successful start, since the destructor and write() take it to mean that
    // child_ is running and supplied inFd_.
    imageTool_ = true;
    inFd_ = child_.outputFd();
}

// The image tool's volume descriptor tells the size of what follows; its
// volume size counts from block 0 of the disc, the session from start_.
void GrowisofsTool::peekSize() {
    // Reads up to and including block 16, where an ISO image has its first volume descriptor. The
    // bytes cannot be pushed back into the tool's output, so they go to pending_ and copy() writes
    // them first.
    std::vector<char> head(17 * kBlock);
    long long n = readSome(inFd_, head.data(), static_cast<long long>(head.size()));
    pending_.assign(head.data(), static_cast<size_t>(n));
    IsoVolumeDescriptor volume;
    // Short output or an unusable descriptor leaves the size unknown. Otherwise a volume of 1000
    // blocks with start_ at 400 means 600 blocks are to come.
    if (n == static_cast<long long>(head.size()) && volume.parse(head.data() + 16 * kBlock) &&
        volume.type == IsoVolumeDescriptor::kPrimary && volume.blocks() > start_) {
        totalBytes_ = (volume.blocks() - start_) * kBlock;
    }
}

void GrowisofsTool::checkCapacity() {
    const DriveState& s = drive_->state();
    long free = std::max(0L, s.capacity - start_);
    // Zeros take exactly the free space, so they cannot exceed it. An unknown size of -1 counts as
    // 0 blocks and passes here unless mayNotFit is set; writeChunk() still checks each chunk.
    long wanted = zero_ ? free : blocksOf(std::max(0LL, totalBytes_));
    if (wanted > free || s.mayNotFit) {
        err_.line(":-( %s: %ld blocks are free, %ld to be written!", args_.device.c_str(), free, wanted);
        if (!args_.overburn) throw new Exception("write failed: media is too small, aborting...");
        err_.line("WARNING: overburning, -overburn is in effect");
    }
}

// One line for each tenth of a percent at most, as the real tool prints
// about once a second; the first and the last always show.
void GrowisofsTool::progress(long long done, long long total) const {
    // An empty total counts as 100 percent, which avoids a division by zero.
    double percent = total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0;
    int permille = static_cast<int>(percent * 10);
    if (permille == shownPermille_ && done != total) return;
    shownPermille_ = permille;
    // Seconds left at 1385000 bytes per second for each unit of speed: 27700000 bytes at speed 2
    // leave 10 seconds, shown as 0:10.
    long long left = total > done ? (total - done) / (1385000LL * speed_) : 0;
    err_.line("%10lld/%lld (%5.1f%%) @%.1fx, remaining %lld:%02lld RBU 100.0%% UBU  99.8%%", done, total, percent,
              static_cast<double>(speed_), left / 60, left % 60);
}

void GrowisofsTool::writeFailed(long lba, const char* sense, const char* error) {
    err_.line(":-[ WRITE@LBA=%lxh failed with %s]: %s", lba, sense, error);
    // A plain errno without the 128 marks a failure during writing.
    result_ = EIO;
    throw new Exception("write failed: %s", error);
}

void GrowisofsTool::writeChunk(long long done, const char* data, long long count, long long total) {
    const DriveState& s = drive_->state();
    // The division needs done to be a whole number of blocks, so only the last chunk may end
    // within a block.
    long lba = start_ + static_cast<long>(done / kBlock);
    // True from the first chunk that reaches the middle. With a total of 10 MiB a planned fault
    // strikes on the fifth 1 MiB chunk, after four have been written.
    bool half = done + count >= total / 2;
    // This limit is physicalLimit(), not the capacity that checkCapacity() compares with, and
    // -overburn does not lift it.
    if (lba + blocksOf(count) > s.physicalLimit()) writeFailed(lba, "SK=5h/ASC=21h/ACQ=00h", "Invalid argument");
    if (writeFault_ && half) writeFailed(lba, "SK=3h/ASC=0Ch/ACQ=00h", "Input/output error");
    if (readFault_ && half) {
        result_ = EIO;
        throw new Exception("read failed: Input/output error");
    }
    drive_->write(lba, data, static_cast<size_t>(count));
}

long long GrowisofsTool::copy() {
    const DriveState& s = drive_->state();
    // With an unknown size the free space stands in as the total, for the progress display and the
    // halfway point of faults.
    long long total = totalBytes_ >= 0 ? totalBytes_ : std::max(0L, s.capacity - start_) * kBlock;
    std::vector<char> buffer(kChunk);
    long long done = 0;
    progress(0, total);
    while (true) {
        long long n = static_cast<long long>(pending_.size());
        // The held bytes open the first chunk and the read tops it up to kChunk, so the data stays
        // in order and the next chunk starts on a block boundary.
        std::memcpy(buffer.data(), pending_.data(), pending_.size());
        pending_.clear();
        n += readSome(inFd_, buffer.data() + n, kChunk - n);
        // A file or drive source is cut at the size measured when it was opened. The image tool's
        // output is read to its end, whatever size its descriptor announced.
        if (!imageTool_ && totalBytes_ >= 0) n = std::min(n, totalBytes_ - done);
        if (n <= 0) break;
        writeChunk(done, buffer.data(), n, total);
        done += n;
        // If more arrives than was announced, the total grows along with done, so the display does
        // not pass 100 percent.
        progress(done, std::max(total, done));
        Pause::milliseconds(s.slowWriteMs);
    }
    return done;
}

// Only shows progress and pauses; the disc is emptied later, in commit(). A write fault therefore
// ends the run at step 5, after 40 percent was shown, with the old content still in place.
long long GrowisofsTool::fillZeros() {
    const DriveState& s = drive_->state();
    long long total = s.capacity * kBlock;
    for (int step = 0; step <= 10; step++) {
        if (writeFault_ && step == 5) writeFailed(s.capacity / 2, "SK=3h/ASC=0Ch/ACQ=00h", "Input/output error");
        progress(total * step / 10, total);
        Pause::milliseconds(s.slowWriteMs);
    }
    return total;
}

// Makes the written blocks part of the disc's track list. It must follow the copy, because merging
// reads the new session's descriptors back from the drive.
void GrowisofsTool::commit(long blocks) {
    DriveState& s = drive_->state();
    Track track;
    if (zero_) {
        s.tracks.clear();
        drive_->truncate(0);
    } else if (s.overwritable()) {
        if (args_.merge) {
            // The new session's descriptors (block 16 of the session on, up to
            // the terminator) become the disc's, so the disc shows the new tree.
            char sector[kBlock];
            // Copies at most 64 blocks and stops after the terminator, or earlier if the session
            // is shorter.
            for (long i = 16; i < 16 + 64 && i < blocks; i++) {
                drive_->read(start_ + i, 1, sector);
                drive_->write(i, sector, sizeof sector);
                if (static_cast<unsigned char>(sector[0]) == IsoVolumeDescriptor::kTerminator) break;
            }
        }
        // The single track covers the old and the new data: start_ 1000 plus 500 new blocks gives
        // 1500.
        track.size = start_ + blocks;
        s.tracks.assign(1, track);
    } else {
        // For a new disc the old tracks must go before sessionCount() is asked for the next
        // session number.
        if (!args_.merge) s.tracks.clear();
        track.session = s.sessionCount() + 1;
        track.start = start_;
        track.size = blocks;
        s.tracks.push_back(track);
        // With -dvd-compat the disc is closed, and place() then refuses a later -M.
        s.closed = args_.dvdCompat;
    }
    drive_->save();
}

void GrowisofsTool::closing() const {
    const char* device = args_.device.c_str();
    const std::string type = drive_->state().medium->name;
    err_.line("%s: flushing cache", device);
    if (type == "DVD+R" || type == "DVD+R_DL") {
        err_.line("%s: closing track", device);
        err_.line("%s: closing session", device);
    } else if (type == "DVD+RW") {
        err_.line("%s: stopping de-icing", device);
        err_.line("%s: writing lead-out", device);
    } else if (type != "DVD-RAM") {
        err_.line("%s: writing lead-out", device);
    }
    if (!args_.forced("notray")) err_.line("%s: reloading tray", device);
}

// The quiet exit switch ends one good write with its result and no error line.
int GrowisofsTool::quietResult() {
    DriveState& s = drive_->state();
    int result = s.quietExit;
    if (result != 0) {
        s.quietExit = 0;
        // The cleared switch is saved at once, so that it is not applied again to the next write.
        drive_->save();
    }
    return result;
}

int GrowisofsTool::write() {
    openSource();
    openDrive();
    place();
    err_.line("Executing '%s'", commandLine().c_str());
    // A dry run has checked the source, the drive and the start block, but starts no image tool
    // and does not compare sizes.
    if (args_.dryRun) return 0;
    if (drive_->consume(&DriveState::failPowerCalibration)) {
        err_.line(":-[ PERFORM OPC failed with SK=3h/ASC=73h/ACQ=03h]: Input/output error");
        result_ = 128 + EIO;
        throw new Exception("write failed: power calibration area error");
    }
    // The fault is picked up here but acts only halfway through the data, in writeChunk() or
    // fillZeros().
    writeFault_ = drive_->consume(&DriveState::failWriteSense);
    // The image tool starts only once the medium has been accepted. Its size has to be read before
    // checkCapacity() can use it.
    if (!zero_ && !args_.hasSource) {
        startImageTool();
        peekSize();
    }
    checkCapacity();
    err_.line("%s: \"Current Write Speed\" is %.1fx1352KBps.", args_.device.c_str(), static_cast<double>(speed_));
    auto started = std::chrono::steady_clock::now();
    long long written = zero_ ? fillZeros() : copy();
    if (imageTool_) {
        // Waiting comes after copy() has read the output to its end, as a child blocked on a full
        // pipe could not exit. A failed tool throws before commit(), so no track is recorded for
        // its data.
        int status = child_.wait();
        if (status != 0) throw new Exception("%s has failed: %d", imageTool().c_str(), status);
    }
    if (written == 0 && !zero_) throw new Exception("no data to write");
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    err_.line("builtin_dd: %ld*2KB out @ average %.1fx1352KBps", blocksOf(written),
              took > 0 ? static_cast<double>(written) / took / 1352000.0 : static_cast<double>(speed_));
    closing();
    commit(blocksOf(written));
    return quietResult();
}
