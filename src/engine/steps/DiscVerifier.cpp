// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/steps/DiscVerifier.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "config/Config.h"
#include "config/DeviceRecord.h"
#include "config/ToolPath.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/Log.h"
#include "core/Process.h"
#include "engine/steps/MediumInfo.h"
#include "engine/steps/MediumInspection.h"
#include "engine/jobs/ScratchDirectory.h"
#include "engine/commands/ServerPro.h"
#include "engine/steps/ToolTimeouts.h"
#include "engine/writers/WriterEntry.h"
#include "spool/Session.h"

namespace {

// Compares a written disc with its source and reads data discs, each time through a child process
// that is followed until it ends. verify() picks the source, has the tray reloaded, lets the
// reader touch the disc once and then turns the verifier's lines into progress, an error count and
// a last message; these and the exit code decide the outcome. The reading overload learns the
// image size when its count is zero and otherwise appends sectors to the session's current track.
// Failures leave as thrown Exception pointers.
constexpr int kSectorSize = 2048;
constexpr const char* kReaderTimeout = "readcd timeout";
// The first pass looks for the primary volume descriptor in these.
constexpr int kFirstPassSectors = 32;
// Progress of the verifier when nothing is known about the written size.
constexpr long long kUnknownWrittenKB = 102400;
// Bytes of the image size that a volume descriptor can give.
constexpr unsigned long long kSizeMask = (1ULL << 43) - 1;

// Works from the highest byte down, so the bytes 0x10 0x27 give 0x27 << 8 | 0x10 = 10000. More
// than four bytes would not fit the result.
unsigned littleEndian(const unsigned char* bytes, int count) {
    unsigned value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

DiscVerifier::DiscVerifier(ServerPro& server) : JobStep(server) {}

// ---------------------------------------------------------------- verify

void DiscVerifier::verify() {
    log(3, "Server::verify()");
    // With the laser off, for this job or by configuration, nothing was burned that could be
    // compared.
    if (server_.options().laserOff || !config_.laser()) return;
    bool filesJob = false;
    std::string source = verifySource(filesJob);
    if (source.empty()) return;

    entry().percent = 0;
    entry().state = WriterEntry::VERIFYING;
    tell(JobEvent::ofStage(JobStage::VERIFYING));
    reloadTray();
    try {
        // This read only prepares the drive, so its failure is logged and the comparison still
        // runs.
        run_readcd();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        log(2, std::string("run_readcd(): ") + e->message());
    }

    Process verifier(ToolPath::programPath(config_, "verify").cText());
    int speed = deviceInt("CD");
    if (speed >= 1) verifier.addArg("maxSpeed=%d", speed);
    // the client's links are compared as links, never followed
    if (filesJob && server_.job().keepLinks()) verifier.addPlainArg("-keepLinks");
    verifier.addPlainArg(source);
    verifier.addPlainArg(device().rawDevice.cText());
    verifier.logCommandLine();
    copyOutput(verifier);
    passLinkedFiles(verifier);
    verifier.start(nullptr, false);
    verifier.closeStdin();

    int errors = 0;
    std::string lastLine;
    bool cancelled = false;
    for (;;) {
        Process::TimedLine next = verifier.readLineWithin(ToolTimeouts::current().tool);
        if (next.timedOut) {
            // one that was cancelled and does not end is ended, and was cancelled
            if (!cancelled) verifier.stopAfterTimeout("KVXverify timeout");
            verifier.terminate();
            break;
        }
        const char* line = next.text;
        if (line == nullptr) break;
        if (line[0] != '\0') tell(JobEvent::ofToolOutput(JobTool::VERIFIER, line));
        int mb = 0, second = 0;
        // Progress lines do not go into lastLine, so a failure after them is still reported with
        // the verifier's last real message.
        if (std::sscanf(line, "%d MB, %d", &mb, &second) == 2) {
            int percent = verifyPercent(mb, medium());
            tell(JobEvent::ofWholeProgress(percent));
            entry().percent = percent;
        } else if (std::strncmp(line, "error:", 6) == 0) {
            if (config_.logLevel() <= 4) log(2, line);
            lastLine = line;
            ++errors;
        } else {
            lastLine = line;
        }
        // After the kill the loop goes on reading until the output ends. The flag keeps the kill
        // from being repeated and makes a later timeout end quietly.
        if (!cancelled && conversation().cancelRequested()) {
            log(5, "cancelling KVXverify...");
            verifier.kill();
            cancelled = true;
        }
    }
    int result = verifier.getResult();
    // In a files job counted differences fail the run even with exit code 0. For an image or a
    // copy the exit code decides and the last line is the message.
    if (errors > 0 && filesJob) throw new Exception("%d verify errors", errors);
    // A missing medium ends the check like a cancellation, so this must come before the exit code
    // is judged.
    if (lastLine.find("No medium found") != std::string::npos) cancelled = true;
    if (cancelled) return;
    if (result != 0) {
        // a verifier that could not even start has said nothing
        if (lastLine.empty()) throw new Exception("KVXverify failed (%d)", result);
        throw new Exception("%s", lastLine.c_str());
    }
}

std::string DiscVerifier::verifySource(bool& filesJob) {
    filesJob = false;
    // a copy is compared with its master, also with a session open
    int source = server_.job().copySource;
    if (source >= 0) return config_.device(source).rawDevice.str();
    if (server_.session() == nullptr) {
        log(2, "Server::verify(): no source to compare with");
        return "";
    }
    // the job's threads read the tracks the job took, not the session
    std::string first = server_.job().firstTrack();
    if (first.empty()) return "";
    filesJob = server_.job().dataDisc();
    // audio discs are not verified
    if (!filesJob && first.find(".iso") == std::string::npos) return "";
    return first;
}

// A trayLoaded of 0 is the mark left by DvdWriter::followWriter when the tool has reloaded the
// tray itself. Setting it to 1 uses the mark up, so the next call ejects and loads again.
void DiscVerifier::reloadTray() {
    JobState& job = server_.job();
    if (job.trayLoaded == 0) {
        job.trayLoaded = 1;
        return;
    }
    MediumInspection inspection(server_);
    // A failed eject is dropped and the load is still tried; an exception from the load goes on to
    // the caller of verify().
    try {
        inspection.eject();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
    }
    inspection.load();
}

// A block of 2048 bytes counts as 2048 / 512 / 2 = 2 KB. With 512000 blocks written, that is
// 1024000 KB, a line at 500 MB gives 500 * 102400 / 1024000 = 50 percent.
int DiscVerifier::verifyPercent(int mb, const MediumInfo& medium) {
    long long writtenKB = 0;
    if (medium.blocksRemaining < medium.blocksCurrent) {
        long long blocks = static_cast<long long>(medium.blocksCurrent) - medium.blocksRemaining;
        writtenKB = blocks * (medium.sectorSize / 512) / 2;
    }
    // The fallback also keeps the divisor from being zero; with it the percent equals the megabyte
    // count.
    if (writtenKB < 1) writtenKB = kUnknownWrittenKB;
    return static_cast<int>(static_cast<long long>(mb) * 102400 / writtenKB);
}

// ---------------------------------------------------------------- readcd

std::string DiscVerifier::readerPath() const {
    if (config_.getActiveBoolean("simulation")) return config_.copyActiveValue("readcdSimulationPath");
    return ToolPath::programPath(config_, "readcd").str();
}

// separateErr has to be true when output is "-": the sectors then arrive on standard output, and
// messages mixed into them would be stored as data.
void DiscVerifier::startReader(Process& readcd, long first, long end, const std::string& output, bool separateErr) {
    readcd.addArg("dev=%s", device().address.cText());
    readcd.addArg("speed=%d", deviceInt("CD"));
    readcd.addArg("sectors=%ld-%ld", first, end);
    readcd.addArg("f=%s", output.c_str());
    readcd.logCommandLine();
    copyOutput(readcd);
    readcd.start(nullptr, separateErr);
    readcd.closeStdin();
}

void DiscVerifier::run_readcd() {
    std::string path = readerPath();
    if (path.empty()) return;
    log(2, "Server::run_readcd");
    // declared first: the reader has ended before its output is removed
    ScratchDirectory scratch;
    Process readcd(path.c_str());
    startReader(readcd, 0, 1, scratch.file("CD-" + std::to_string(index_) + "-S0"), false);
    while (readcd.readLineOrStop(ToolTimeouts::current().tool, kReaderTimeout) != nullptr) {
    }
    if (readcd.getResult() != 0) throw new Exception("readcd failed");
}

int DiscVerifier::run_readcd(int start, int count) {
    std::string path = readerPath();
    if (path.empty()) return 0;
    log(2, "Server::run_readcd(" + std::to_string(start) + ", " + std::to_string(count) + ")");
    if (start < 0 || count < 0) throw new Exception("readcd: invalid sector range %d, %d", start, count);
    Session* session = server_.session();
    // Checked before the reader starts, because store() uses session without a test of its own. It
    // can rely on that since pending is filled only when count is at least 1.
    if (count >= 1 && (session == nullptr || session->currentTrack() == nullptr))
        throw new Exception("cannot store track");
    long end = static_cast<long>(start) + (count == 0 ? kFirstPassSectors : count);

    Process readcd(path.c_str());
    startReader(readcd, start, end, "-", true);

    unsigned char sector[kSectorSize];
    // A pipe read may end inside a sector: after 1500 bytes the next read asks for 548 at offset
    // 1500, and the sector is used once all 2048 are there.
    int filled = 0;
    int size = 0;
    int done = 0;
    float lastPercent = 0;
    // the sectors go to the session in the store's write units
    std::vector<char> pending;
    auto store = [&] {
        if (!pending.empty()) session->appendTrackData(pending.data(), pending.size());
        pending.clear();
    };
    bool messagesOpen = true;
    for (;;) {
        // An error stream that has ended is left out of the wait, or its end would wake the loop
        // again and again.
        Process::IoReady ready = readcd.waitForIo(Process::OUTPUT | (messagesOpen ? Process::ERRORS : 0),
                                                  ToolTimeouts::current().tool);
        if (ready.timedOut) readcd.stopAfterTimeout(kReaderTimeout);
        if (ready.output) {
            ssize_t got = readcd.readStdout(reinterpret_cast<char*>(sector) + filled, kSectorSize - filled);
            // Zero is the end of the data, while EAGAIN only means that nothing has arrived yet.
            // Other read errors leave the loop too, and the exit code then decides.
            if (got == 0 || (got < 0 && errno != EAGAIN)) break;
            if (got > 0) filled += static_cast<int>(got);
            if (filled == kSectorSize) {
                filled = 0;
                if (count == 0) {
                    Volume volume;
                    if (size == 0 && primaryVolume(sector, volume)) {
                        log(3, "size = " + std::to_string(volume.bytes / kSectorSize * 2) + " KB");
                        log(3, "volume ID = " + volume.id);
                        long long sectors = volume.bytes / kSectorSize;
                        // The masked byte count allows almost 2^32 sectors, more than an int
                        // holds, so larger values stop at INT_MAX.
                        size = sectors > INT_MAX ? INT_MAX : static_cast<int>(sectors);
                    }
                } else {
                    pending.insert(pending.end(), sector, sector + kSectorSize);
                    if (pending.size() >= static_cast<size_t>(Session::kWriteUnit)) store();
                    ++done;
                    float percent = static_cast<float>(done) * 100.0f / static_cast<float>(count);
                    if (percent >= lastPercent) {
                        tell(JobEvent::ofProgress(static_cast<double>(percent)));
                        lastPercent = percent;
                    }
                }
            }
        }
        if (ready.errors) messagesOpen = readcd.readReadyLines([](const char*) { return true; });
    }
    // Hands over the last sectors, which did not fill a write unit.
    store();
    // the last messages, up to the reader's end
    while (messagesOpen && readcd.readLineOrStop(ToolTimeouts::current().tool, kReaderTimeout) != nullptr) {
    }
    if (readcd.getResult() != 0) throw new Exception("readcd failed");
    return size;
}

bool DiscVerifier::primaryVolume(const unsigned char* sector, Volume& volume) {
    if (sector[0] != 1) return false;
    unsigned long long blocks = littleEndian(sector + 80, 4);
    unsigned long long blockSize = littleEndian(sector + 128, 2);
    // The product is formed before the mask is applied: 332800 blocks of 2048 bytes give
    // 681574400. Four bytes times two can need 48 bits, of which the low 43 are kept.
    volume.bytes = static_cast<long long>(blocks * blockSize & kSizeMask);
    const char* id = reinterpret_cast<const char*>(sector + 40);
    // The ID field has 32 bytes and need not end with a zero, hence the bounded length. Padding
    // blanks stay in the ID.
    volume.id.assign(id, ::strnlen(id, 32));
    return true;
}
