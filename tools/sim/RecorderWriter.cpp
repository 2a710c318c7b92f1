// SPDX-License-Identifier: GPL-2.0-or-later
#include "RecorderWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CdrecordTool.h"
#include "Pause.h"
#include "ToolDrive.h"
#include "core/Exception.h"
#include "drive/Descriptor.h"
#include "drive/IsoVolumeDescriptor.h"

namespace {

// Opens the sources of the requested tracks and writes them one after another to the drive. plan()
// comes first: it fills sources_ with a descriptor, a length and the padding for each track, which
// announce() and knownBlocks() then add up. write() places each track where the one before ended
// and collects the results in written_. A negative length means unknown, as standard input may
// have, and is replaced by the real count once the track is written. Failures are thrown as
// Exception*.
constexpr long long kChunk = 1024 * 1024;
constexpr long kDataPadBlocks = 15;

long long readFull(int fd, char* buffer, long long count) {
    return Descriptor::readFull(fd, buffer, count, "the track data");
}

// Builds the ten-byte write command shown in a failure trace, with the address highest byte first:
// block 1000 gives bytes 0, 0, 3, 0xE8.
std::vector<int> writeCdb(long lba) {
    return {0x2A,
            0x00,
            static_cast<int>(lba >> 24) & 0xff,
            static_cast<int>(lba >> 16) & 0xff,
            static_cast<int>(lba >> 8) & 0xff,
            static_cast<int>(lba) & 0xff,
            0x00,
            0x00,
            0x1F,
            0x00};
}

// Rounds up to whole blocks: 5000 bytes take 3 blocks of 2048, and 0 bytes take none.
long blocksOf(long long bytes) {
    return static_cast<long>((bytes + VirtualDrive::kBlock - 1) / VirtualDrive::kBlock);
}

}  // namespace

// Closes only descriptors opened here; standard input is not marked as owned and stays open.
RecorderWriter::~RecorderWriter() {
    for (auto& source : sources_) {
        if (source->owned && source->fd >= 0) ::close(source->fd);
    }
}

// Adds to sources_ in request order, which becomes the track order. The fixed padding goes to data
// tracks only, explicit padding to both kinds: a padded data track with 5000 extra bytes gets 15 +
// 3 = 18 blocks.
void RecorderWriter::plan() {
    for (const TrackRequest& request : args_.tracks) {
        auto source = std::make_unique<Source>();
        source->request = request;
        open(*source);
        if (request.pad && !request.audio) source->padBlocks += kDataPadBlocks;
        source->padBlocks += blocksOf(request.padBytes);
        sources_.push_back(std::move(source));
    }
}

void RecorderWriter::open(Source& source) {
    const TrackRequest& request = source.request;
    if (request.path == "-") {
        if (request.isoSize) throw new Exception("Cannot use -isosize with standard input.");
        source.fd = 0;
        // Stays negative when no size was given; writeTrack() then reads until the input ends.
        source.bytes = request.size;
        return;
    }
    if (request.isoSize) {
        openIsoSize(source);
        return;
    }
    source.fd = ::open(request.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source.fd < 0) throw new Exception("Cannot open '%s': %s", request.path.c_str(), std::strerror(errno));
    source.owned = true;
    struct stat info;
    if (fstat(source.fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        throw new Exception("Cannot use '%s' as a track: not a file.", request.path.c_str());
    }
    source.bytes = info.st_size;
    // Only a regular file is searched for a header, since the search needs a file size and
    // seeking.
    if (request.audio && S_ISREG(info.st_mode)) skipWaveHeader(source, info.st_size);
    // Comes last so that an explicit size overrides both the file size and the length found in a
    // WAVE header.
    if (request.size >= 0) source.bytes = request.size;
}

// The payload of a RIFF/WAVE file is its "data" chunk; other audio files
// are taken as raw samples.
void RecorderWriter::skipWaveHeader(Source& source, long long fileSize) {
    unsigned char header[12];
    // Without this header the file is rewound, because the bytes just read are samples themselves.
    if (readFull(source.fd, reinterpret_cast<char*>(header), 12) != 12 || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        ::lseek(source.fd, 0, SEEK_SET);
        return;
    }
    long long position = 12;
    while (position + 8 <= fileSize) {
        unsigned char chunk[8];
        if (readFull(source.fd, reinterpret_cast<char*>(chunk), 8) != 8) break;
        long long length = IsoVolumeDescriptor::le32(chunk + 4);
        position += 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            // Cut to what the file really holds: a chunk claiming 2000 bytes with 1000 left gives
            // 1000. The descriptor now stands on the first sample, where writeTrack() starts
            // reading.
            source.bytes = std::min(length, fileSize - position);
            return;
        }
        // Chunks are padded to an even length, so one of 5 bytes moves the position on by 6.
        position += length + (length & 1);
        if (::lseek(source.fd, static_cast<off_t>(position), SEEK_SET) < 0) break;
    }
    throw new Exception("Inappropriate audio coding in '%s'.", source.request.path.c_str());
}

// Takes the track length from the volume descriptor in block 16 instead of the file size, so that
// anything after the file system is left out.
void RecorderWriter::openIsoSize(Source& source) {
    const std::string& path = source.request.path;
    if (VirtualDrive::isVirtual(path)) {
        source.drive = ToolDrive::openSource(path, source.readFault);
        if (source.drive->state().trayOpen || !source.drive->state().hasMedium()) {
            throw new Exception("Cannot open '%s': No medium found", path.c_str());
        }
    }
    source.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source.fd < 0) throw new Exception("Cannot open '%s': %s", path.c_str(), std::strerror(errno));
    source.owned = true;
    char sector[VirtualDrive::kBlock];
    IsoVolumeDescriptor volume;
    // pread() leaves the file offset at 0, so the track data is later read from its beginning.
    if (::pread(source.fd, sector, sizeof sector, 16 * VirtualDrive::kBlock) != VirtualDrive::kBlock ||
        !volume.parse(sector) || volume.type != IsoVolumeDescriptor::kPrimary || volume.blocks() <= 0) {
        throw new Exception("Cannot get ISO 9660 size of '%s': no primary volume descriptor.", path.c_str());
    }
    source.bytes = volume.blocks() * VirtualDrive::kBlock;
}

void RecorderWriter::announce(int firstTrack) const {
    long long total = 0;
    for (size_t i = 0; i < sources_.size(); i++) {
        const Source& s = *sources_[i];
        const char* kind = s.request.audio ? "audio" : "data ";
        if (s.bytes < 0) {
            out_.line("Track %02d: %s unknown length", firstTrack + static_cast<int>(i), kind);
            continue;
        }
        long long bytes = (blocksOf(s.bytes) + s.padBlocks) * VirtualDrive::kBlock;
        total += bytes;
        out_.line("Track %02d: %s %4lld MB        ", firstTrack + static_cast<int>(i), kind, bytes >> 20);
    }
    long blocks = knownBlocks();
    // 75 sectors make a second and 4500 a minute, with the rest in hundredths: 10000 sectors print
    // as 02:13.33.
    out_.line("Total size:     %4lld MB (%02ld:%02ld.%02ld) = %ld sectors", total >> 20, blocks / 4500,
              blocks / 75 % 60, blocks % 75 * 100 / 75, blocks);
}

// Sources of unknown length are skipped, padding included, so the sum is a lower bound until
// writeTrack() has filled in their lengths.
long RecorderWriter::knownBlocks() const {
    long blocks = 0;
    for (const auto& s : sources_) {
        if (s->bytes >= 0) blocks += blocksOf(s->bytes) + s->padBlocks;
    }
    return blocks;
}

// Fills written_ afresh. If a track fails, the exception leaves only the tracks completed before
// it in the list.
void RecorderWriter::write(VirtualDrive& drive, ScsiTrace& trace, long start, int firstTrack, int speed,
                           bool writeFault) {
    written_.clear();
    long next = start;
    for (size_t i = 0; i < sources_.size(); i++) {
        Track track = writeTrack(drive, trace, *sources_[i], next, firstTrack + static_cast<int>(i), speed, writeFault);
        written_.push_back(track);
        next = track.end();
    }
}

// Copies one source in pieces of up to 1 MB, adds its padding and returns the resulting track. In
// a dummy run everything happens, checks and progress included, except the calls to drive.write().
Track RecorderWriter::writeTrack(VirtualDrive& drive, ScsiTrace& trace, Source& source, long start, int number,
                                 int speed, bool& writeFault) {
    out_.line("Starting new track at sector: %ld", start);
    std::vector<char> buffer(kChunk);
    long long known = source.bytes;
    long long sizeMB = known < 0 ? -1 : ((blocksOf(known) + source.padBlocks) * VirtualDrive::kBlock) >> 20;
    long long done = 0;
    long limit = drive.state().physicalLimit();
    bool dummy = args_.dummy;
    while (known < 0 || done < known) {
        long long want = known < 0 ? kChunk : std::min(kChunk, known - done);
        long long n = readFull(source.fd, buffer.data(), want);
        if (n == 0) break;
        // Exact as long as done is a whole number of blocks, which holds because a full piece is
        // 512 blocks and only the last may be shorter.
        long lba = start + static_cast<long>(done / VirtualDrive::kBlock);
        // Tested before writing, so a piece that would cross the limit is not written even in
        // part.
        if (lba + blocksOf(n) > limit) {
            trace.fail("write_g1", writeCdb(lba), Sense::kOutOfRange);
            throw new Exception("A write error occurred.");
        }
        // Strikes at the piece that reaches half the length, or at the first one when the length
        // is unknown. For 10 MB that is the fifth piece, so 4 MB are reported as done.
        if (writeFault && (known < 0 || done + n >= known / 2)) {
            trace.fail("write_g1", writeCdb(lba), Sense::kWriteError);
            err_.line("write track data: error after %lld bytes", done);
            throw new Exception("A write error occurred.");
        }
        if (source.readFault && done + n >= known / 2) {
            out_.text("\n");
            err_.line("%s: Input/output error. read error on input file", CdrecordTool::kName);
            throw new Exception("A read error occurred.");
        }
        if (!dummy) drive.write(lba, buffer.data(), static_cast<size_t>(n));
        done += n;
        progress(number, done, sizeMB, speed);
        Pause::milliseconds(drive.state().slowWriteMs);
    }
    // A source that ends before its promised length is an error; one of unknown length may end
    // anywhere.
    if (known >= 0 && done < known) {
        out_.text("\n");
        throw new Exception("Input buffer error, aborting: only %lld of %lld bytes were read for track %02d.", done,
                            known, number);
    }
    if (known < 0) source.bytes = done;
    Track track;
    track.audio = source.request.audio;
    track.start = start;
    // At least one block, even for an empty source. 5000 bytes with 15 blocks of padding make 3 +
    // 15 = 18.
    track.size = std::max(1L, blocksOf(done) + source.padBlocks);
    if (!dummy && track.size > blocksOf(done)) {
        // The padding is written as zeros right behind the last data block.
        std::vector<char> zeros(static_cast<size_t>(track.size - blocksOf(done)) * VirtualDrive::kBlock, 0);
        drive.write(start + blocksOf(done), zeros.data(), zeros.size());
    }
    // The last progress line shows the track complete, padding included.
    long long finalMB = (track.size * VirtualDrive::kBlock) >> 20;
    // Repeated when no piece was written, when earlier lines had no total, or when the data's
    // megabytes differ from those of the padded track.
    if (done == 0 || sizeMB < 0 || (done >> 20) != finalMB) progress(number, finalMB << 20, finalMB, speed);
    out_.text("\n");
    out_.line("Track %02d: Total bytes read/written: %lld/%lld (%ld sectors).", number, done,
              static_cast<long long>(track.size) * VirtualDrive::kBlock, track.size);
    return track;
}

void RecorderWriter::progress(int number, long long doneBytes, long long sizeMB, int speed) const {
    if (sizeMB < 0) {
        out_.text("Track %02d: %4lld MB written (fifo 100%%) [buf  99%%] %5.1fx.\r", number, doneBytes >> 20,
                  static_cast<double>(speed));
        return;
    }
    out_.text("Track %02d: %4lld of %4lld MB written (fifo 100%%) [buf  99%%] %5.1fx.\r", number, doneBytes >> 20,
              sizeMB, static_cast<double>(speed));
}
