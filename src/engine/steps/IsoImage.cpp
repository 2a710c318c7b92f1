// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/steps/IsoImage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/Config.h"
#include "config/DeviceRecord.h"
#include "config/MediumTable.h"
#include "config/ToolPath.h"
#include "core/Exception.h"
#include "core/FileText.h"
#include "core/Log.h"
#include "core/Process.h"
#include "core/UniqueFd.h"
#include "engine/jobs/JobStep.h"
#include "engine/steps/MediumInfo.h"
#include "engine/steps/MediumInspection.h"
#include "engine/commands/ServerPro.h"
#include "engine/steps/ToolTimeouts.h"
#include "engine/writers/WriterTable.h"
#include "protocol/SessionLogLines.h"

namespace {

// Builds an ISO 9660 image with mkisofs, either for a burn or as a stream of sectors to the
// client. run_mkisofs and createISOImage both go through buildImageArgs, which collects the
// options, prepares the boot files and starts the tool in the session's directory. After that
// run_mkisofs follows the tool's text lines, while createISOImage reads the binary image and takes
// the messages from standard error in between. Whether a writer is held decides where the image
// goes and which medium facts count. The transfer allowance and the number of sectors to drop are
// members that createISOImage sets before streaming.
constexpr const char* kSystemIsolinux = "/usr/lib/syslinux/isolinux.bin";
constexpr const char* kTotalExtents = "Total extents scheduled to be written = %d";
constexpr const char* kToolTimeout = "mkisofs timeout";

// At most max bytes, never ending inside a UTF-8 sequence.
std::string cut(const std::string& text, size_t max) {
    if (text.size() <= max) return text;
    // text[n] is the first byte that would be cut off. While it is a UTF-8 continuation byte the
    // cut moves back to the start of that character: with max 32 and a three-byte character at 30
    // to 32, n ends at 30.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// Size in bytes, -1 when the file is missing; a link is followed only when
// follow says so.
long long fileSize(const std::string& path, bool follow = true) {
    struct stat st;
    int result = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return result == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A byte of a word: above the blank.
bool isWordByte(char c) {
    return static_cast<unsigned char>(c) > ' ';
}

// Opens name below dirFd as a directory that is no symbolic link.
int openDirectory(int dirFd, const char* name) {
    return ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Looks at the name itself, so a link counts as existing even when its target is missing.
bool existsBelow(int dirFd, const char* name) {
    struct stat st;
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

IsoImage::IsoImage(ServerPro& server) : JobStep(server) {}

IsoImage::IsoImage(ServerPro& server, std::nullptr_t) : JobStep(server, -1) {}

// ------------------------------------------------------------ writer facts

MediumInfo* IsoImage::writerMedium() const {
    return hasWriter() ? &medium() : nullptr;
}

bool IsoImage::onCD() const {
    MediumInfo* m = writerMedium();
    return m == nullptr || !MediumTable::isDvd(m->typeName.str());
}

std::string IsoImage::dataDirectory() const {
    std::string dir = server_.job().firstTrack();
    if (dir.empty()) throw new Exception("empty session");
    return dir;
}

time_t IsoImage::sessionStart() const {
    time_t start = server_.job().sessionStart;
    return start != 0 ? start : ::time(nullptr);
}

// ------------------------------------------------------------ the command line

void IsoImage::buildImageArgs(Process& process) {
    MediumInfo* m = writerMedium();
    bool cd = onCD();
    // Has to come before the "-C" argument below, which is made from the same two numbers. A
    // negative value means that the number is not known yet.
    if (m != nullptr && (m->sessionStart < 0 || m->nextWritable < 0) && m->blank != 1 && cd)
        MediumInspection(server_).readMultiSession();
    copyOutput(process);
    process.addArgs(config_.copyActiveValue("mkisofsArgs").c_str());

    std::string dir = dataDirectory();
    addBootArgs(process, dir);

    const JobOptions& options = server_.options();
    if (options.hfs) process.addPlainArg("-hfs");
    if (options.joliet) process.addPlainArg("-joliet");
    // the server's own links are burned as what they point to; a client's
    // are kept as links (Rock Ridge) and never followed by the tool
    if (!server_.job().keepLinks()) process.addPlainArg("-follow-links");
    process.addPlainArg("-full-iso9660-filenames");
    if (options.rockRidge) process.addPlainArg("-rational-rock");
    process.addPlainArg("-verbose");
    process.addPlainArg("-gui");
    // An output file is named only for a CD that is burned from an image file; on the fly, for a
    // DVD or without a writer there is no "-o".
    if (m != nullptr && !config_.imageOnTheFly() && cd) {
        process.addPlainArg("-o");
        process.addPlainArg(device().imageFile.cText());
    }
    process.addPlainArg(valueArg("-volid", volumeId(options.volumeID, ::time(nullptr), options.hfs != 0)));
    process.addPlainArg(valueArg("-preparer", preparerText(options.writeProtectionKey)));
    process.addPlainArg(
        valueArg("-publisher", publisherText(sessionStart(), server_.userName(), config_.organization())));
    if (m != nullptr && m->nextWritable > 0 && cd) {
        process.addPlainArg("-C");
        process.addArg("%d,%d", m->sessionStart, m->nextWritable);
        // "-C" only places the new session behind the old ones. "-M" also lets the tool read the
        // earlier session and merge its directory tree, so leaving it out makes the new session
        // list only its own files.
        if (!options.blankTOC && !options.hideContents) {
            process.addPlainArg("-M");
            process.addPlainArg(device().address.cText());
        }
    }
    // Trailing slashes are dropped, but a lone "/" stays. A directory that does not exist is left
    // out, since the tool would fail on a missing path.
    std::string defaults = config_.copyActiveValue("defaultFilesDir");
    while (defaults.size() > 1 && defaults.back() == '/') defaults.pop_back();
    if (!defaults.empty() && fileSize(defaults) >= 0) process.addPlainArg(defaults);
    process.addPlainArg(".");

    process.logCommandLine();
    passLinkedFiles(process);
    // Without writer (createImage) the image always comes on standard output.
    bool separateErr = m == nullptr || (config_.imageOnTheFly() && cd);
    // When the image can come on standard output, the messages must keep to standard error, or
    // their text would end up between the image bytes.
    process.start(dir.c_str(), separateErr);
}

void IsoImage::addBootArgs(Process& process, const std::string& dataDir) const {
    const std::string& bootImage = server_.options().bootImage;
    if (bootImage.empty()) {
        addIsolinuxArgs(process, dataDir);
        return;
    }
    process.addPlainArg(valueArg("-eltorito-boot", bootImage));
    process.addPlainArg(valueArg("-eltorito-catalog", bootCatalog(bootImage)));
    // With keepLinks the size is that of the link itself, not of its target. A missing file gives
    // -1, which bootEmulation treats like a small image.
    std::string emulation = bootEmulation(fileSize(dataDir + "/" + bootImage, !server_.job().keepLinks()));
    if (!emulation.empty()) process.addPlainArg(emulation);
}

// The image tool writes the boot info table into isolinux.bin, so it has to
// be a regular file of the session: nothing is written through a symbolic
// link, and a linked track or isolinux directory (a directory of the
// server) is not used at all.
void IsoImage::addIsolinuxArgs(Process& process, const std::string& dataDir) const {
    // Directories are held open and names are looked up relative to them, so the checks and the
    // copy concern the same directory even when a path is renamed meanwhile.
    UniqueFd root(::open(dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid()) return;
    std::string prefix;
    UniqueFd parent;
    int parentFd = root.get();
    // Only one place is tried: any entry named isolinux in the root, even a link that is refused
    // later, rules out boot/isolinux.
    if (!existsBelow(root.get(), "isolinux")) {
        prefix = "boot/";
        parent.reset(openDirectory(root.get(), "boot"));
        if (!parent.valid()) return;
        parentFd = parent.get();
    }
    std::string dirPath = dataDir + "/" + prefix + "isolinux";
    UniqueFd isolinux(openDirectory(parentFd, "isolinux"));
    struct stat st;
    if (!isolinux.valid() || ::fstatat(isolinux.get(), "isolinux.cfg", &st, 0) != 0) {
        // Logged only when something named isolinux exists but does not open as a directory, such
        // as a link or a plain file. A session without that name is the normal case and stays
        // silent.
        if (existsBelow(parentFd, "isolinux") && !isolinux.valid())
            log(5, "boot: " + dirPath + " not used: no directory of the session");
        return;
    }
    log(5, "boot: " + dirPath + "/isolinux.cfg found");

    std::string binPath = dirPath + "/isolinux.bin";
    // A link is replaced and a missing file is supplied, while a regular file already there is
    // left as it is. For a link of the server the copy takes the link's target, for a client's
    // link the system's file.
    bool isLink = ::fstatat(isolinux.get(), "isolinux.bin", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    // a client's link is never followed: the system's file replaces it
    if (isLink || !existsBelow(isolinux.get(), "isolinux.bin"))
        copyIsolinux(isolinux.get(), binPath, isLink && !server_.job().keepLinks());
    // O_NONBLOCK keeps the open from waiting for ever on a named pipe; the check for a regular
    // file then turns such an entry down. copyIsolinux may have failed without an exception, so
    // the result is tested here again.
    UniqueFd bin(::openat(isolinux.get(), "isolinux.bin", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!bin.valid() || ::fstat(bin.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    ::fchmod(bin.get(), 0644);
    // The tool has to write into this file. When it is still not writable after the chmod, the
    // image is made without the isolinux arguments.
    if (::faccessat(isolinux.get(), "isolinux.bin", W_OK, 0) != 0) return;

    log(5, "boot: " + binPath + " OK");
    process.addPlainArg("-b");
    // Boot names are relative to the image root, not to the server's file system: with the prefix
    // this is boot/isolinux/isolinux.bin.
    process.addPlainArg((prefix + "isolinux/isolinux.bin"));
    process.addPlainArg("-c");
    process.addPlainArg((prefix + "isolinux/boot.cat"));
    // The load size counts sectors of 512 bytes, so 4 loads the first 2048 bytes of isolinux.bin.
    process.addArgs("-no-emul-boot -boot-load-size 4 -boot-info-table");
}

// Puts a regular copy of the system's isolinux.bin (with fromLink, of the
// file the link there points to) in place of isolinux.bin, through a new
// file that replaces the old name at once.
void IsoImage::copyIsolinux(int dirFd, const std::string& binPath, bool fromLink) {
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    UniqueFd source(fromLink ? ::openat(dirFd, "isolinux.bin", flags) : ::open(kSystemIsolinux, flags));
    struct stat st;
    if (!source.valid() || ::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        log(5, "boot: " + binPath + " no copy: " + (fromLink ? binPath : std::string(kSystemIsolinux)) +
                   " is no readable file");
        return;
    }
    // The new file lies in the same directory because a rename cannot cross file systems. A
    // leftover of an interrupted run is removed first, as O_EXCL refuses an existing name.
    const char* temporary = ".isolinux.bin.new";
    ::unlinkat(dirFd, temporary, 0);
    UniqueFd target(::openat(dirFd, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!target.valid()) {
        log(5, "boot: " + binPath + " cannot be written");
        return;
    }
    long long bytesRead = 0, bytesWritten = 0;
    bool failed = false;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(source.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        bytesRead += n;
        if (!FileText::writeAll(target.get(), buffer, static_cast<size_t>(n))) {
            failed = true;
            break;
        }
        bytesWritten += n;
    }
    // The file is closed before the rename and a failure there counts like a failed write, so an
    // incomplete copy does not take over the name.
    if (!target.reset()) failed = true;
    log(5, "boot: " + binPath + " " + std::to_string(bytesWritten) + " of " + std::to_string(bytesRead) + " bytes");
    // After a failure the temporary file goes and the old entry, if there was one, stays in place.
    if (failed || ::renameat(dirFd, temporary, dirFd, "isolinux.bin") != 0) ::unlinkat(dirFd, temporary, 0);
}

// ------------------------------------------------------------ building the image file

const char* IsoImage::readToolLine(Process& process) {
    return process.readLineOrStop(ToolTimeouts::current().tool, kToolTimeout);
}

void IsoImage::run_mkisofs() {
    if (!hasWriter()) throw new Exception("Internal error: Has no writer");
    WriterEntry& entry = this->entry();
    entry.percent = 0;
    entry.state = WriterEntry::CREATING_IMAGE;
    log(3, "Server::run_mkisofs " + dataDirectory());

    Process process(ToolPath::programPath(config_, "mkisofs").cText());
    // Has to be added before buildImageArgs, because that call also starts the tool.
    if (config_.imageOnTheFly()) process.addPlainArg("-print-size");
    buildImageArgs(process);
    MediumInfo& m = entry.medium;
    while (const char* line = readToolLine(process)) {
        tell(JobEvent::ofToolOutput(JobTool::IMAGE_TOOL, line));
        ToolLine facts = parseToolLine(line);
        if (facts.totalExtents >= 0) m.imageSectors = facts.totalExtents;
        if (facts.extentsWritten) {
            // An extent is 2 KB, so 339000 extents make 678000 KB, logged as 662 MB.
            m.imageKB = static_cast<int>(facts.number * 2);
            logf3("mkisofs extentsWritten = %d MB", m.imageKB / 1024);
        }
        if (facts.kbyte) {
            tell(JobEvent::ofImageSize(facts.number));
        } else if (facts.percent) {
            tell(JobEvent::ofProgress(facts.percentDone));
            entry.percent = static_cast<int>(facts.percentDone);
        }
    }
    if (process.getResult() != 0) throw new Exception("can't make CD-image");
}

// ------------------------------------------------------------ streaming the image

void IsoImage::createISOImage() {
    log(2, "Server::createISOImage() " + dataDirectory());
    for (JobStage stage : {JobStage::WRITER_RESERVED, JobStage::MEDIUM_DETECTED, JobStage::MAKING_IMAGE})
        tell(JobEvent::ofStage(stage));
    Process process(ToolPath::programPath(config_, "mkisofs").cText());
    buildImageArgs(process);
    // The allowance is counted in KB and covers the sectors really sent; placeholder files do not
    // use it up. With a limit of 0 the first ordinary sector is refused.
    allowanceKB_ = static_cast<long long>(config_.getActiveInt("transferLimitMB")) * 1024;
    skipSectors_ = 0;
    streamImage(process);
    // the tool's last lines (the size written) follow the image
    while (forwardErrorLines(process)) {
    }
    if (process.getResult() != 0) throw new Exception("can't make CD-image");
    log(3, "image complete");
    tell(JobEvent::ofResult(true, "cdrecord success"));
}

void IsoImage::streamImage(Process& process) {
    std::vector<char> buffer(kReadPiece);
    size_t filled = 0;
    long long n = 0;
    // Once standard error has ended it is left out of the wait: a closed pipe always reports
    // ready, and the loop would spin.
    bool errorOpen = true;
    for (;;) {
        // New bytes go behind the incomplete sector kept from the last round. That rest is shorter
        // than one sector, so there is always room to read.
        ssize_t got = process.readStdout(buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EAGAIN) {
            // The tool has nothing more for now: the client gets what came.
            flushSectors();
            Process::IoReady ready = process.waitForIo(Process::OUTPUT | (errorOpen ? Process::ERRORS : 0),
                                                       ToolTimeouts::current().tool);
            if (ready.timedOut) process.stopAfterTimeout(kToolTimeout);
            // A tool that is blocked on a full error pipe sends no image either, which brings the
            // loop to this point, and reading the lines lets the tool go on.
            if (ready.errors) errorOpen = forwardErrorLines(process);
            continue;
        }
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
        // With 5000 bytes filled, whole is 4096: two sectors go out and the other 904 bytes move
        // to the front of the buffer.
        size_t whole = filled - filled % kSectorSize;
        // The number rises for dropped sectors too, so it remains the sector's position in the
        // image, counted from 1.
        for (size_t at = 0; at < whole; at += kSectorSize) sendSector(buffer.data() + at, ++n);
        std::memmove(buffer.data(), buffer.data() + whole, filled - whole);
        filled -= whole;
    }
    flushSectors();
    if (filled > 0) logf3("image ends inside a sector: %d bytes not sent", static_cast<int>(filled));
    logf3("sectors = %lld", n);
}

void IsoImage::flushSectors() {
    if (!conversation().imageFlush()) throw new Exception("Unexpected end of outStream");
}

bool IsoImage::forwardErrorLines(Process& process) {
    const char* line = readToolLine(process);
    while (line != nullptr) {
        tell(JobEvent::ofToolOutput(JobTool::IMAGE_TOOL, line));
        ToolLine facts = parseToolLine(line);
        if (facts.percent) tell(JobEvent::ofProgress(facts.percentDone));
        // Reading on without a waiting line would block here while image data may be ready on
        // standard output.
        if (!process.isLineReady()) return true;
        line = readToolLine(process);
    }
    return false;
}

void IsoImage::sendSector(const char* sector, long long n) {
    // Comes before the placeholder test, so that the content of a file being skipped is not taken
    // for a further placeholder.
    if (skipSectors_ > 0) {
        --skipSectors_;
        return;
    }
    std::string text;
    long long size = 0;
    if (placeholderSector(sector, text, size)) {
        tell(JobEvent::ofPlaceholder(text));
        // Rounds up to whole sectors and takes off the one just handled: 5000 bytes fill 3
        // sectors, so 2 more are dropped. Size 0 gives -1, which the test above treats as nothing
        // to skip.
        skipSectors_ = (size + kSectorSize - 1) / kSectorSize - 1;
        return;
    }
    if (allowanceKB_ <= 0) {
        // the client has every sector before the refusal
        flushSectors();
        throw new Exception("The transfer of image files is currently limited by the owner of the server to %d MB!",
                            config_.getActiveInt("transferLimitMB"));
    }
    // One sector is 2 KB, so a limit of 1 MB lets 512 sectors through and refuses the next.
    allowanceKB_ -= 2;
    if (!conversation().imageSector(n, sector, kSectorSize)) throw new Exception("Unexpected end of outStream");
}

// ------------------------------------------------------------ texts

std::string IsoImage::volumeId(const std::string& option, time_t now, bool hfs) {
    std::string text = option;
    if (text.empty()) {
        struct tm t;
        ::localtime_r(&now, &t);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                      t.tm_hour, t.tm_min);
        text = buffer;
    }
    // HFS uses ":" to separate the parts of a path, so a volume name cannot hold it. The time in
    // the default name is changed as well: 10:30 becomes 10_30.
    if (hfs)
        for (char& c : text)
            if (c == ':') c = '_';
    return cut(text, 32);
}

std::string IsoImage::valueArg(const char* option, const std::string& value) {
    return std::string(option) + "=" + value;
}

std::string IsoImage::bootEmulation(long long size) {
    // These are the floppy sizes of 1200, 1440 and 2880 KB; floppy emulation is the image tool's
    // default and needs no option. Other sizes below 10 MB boot without emulation, larger ones as
    // a hard disk.
    if (size == 1228800 || size == 1474560 || size == 2949120) return "";
    return size < 10485760 ? "-no-emul-boot" : "-hard-disk-boot";
}

std::string IsoImage::bootCatalog(const std::string& bootImage) {
    size_t slash = bootImage.rfind('/');
    // images/disk.img gives images/boot.cat, while /disk.img gives plain boot.cat.
    if (slash == std::string::npos || slash == 0) return "boot.cat";
    return bootImage.substr(0, slash) + "/boot.cat";
}

std::string IsoImage::preparerText(const std::string& key) {
    std::string text = std::string("Spindrake") + " Pro" + " " + SPINDRAKE_VERSION;
    // The key goes in front because the cut to 128 bytes takes from the end, so the program's name
    // is shortened first.
    if (!key.empty()) text = "Key: " + key + ", " + text;
    return cut(text, 128);
}

std::string IsoImage::publisherText(time_t sessionStart, const std::string& user, const std::string& organization) {
    // The organization stands last and is the first to lose text when the whole is longer than 128
    // bytes.
    return cut(SessionLogLines::timeStamp(sessionStart) + ", User: " + user + ", Org: " + organization, 128);
}

bool IsoImage::placeholderSector(const char* sector, std::string& text, long long& size) {
    // The sector has no terminating null byte, so the scan checks its position against
    // kSectorSize. "///... 5000 abc *" gives the text "5000 abc" and the size 5000; text and size
    // are set only when the whole pattern fits.
    if (std::memcmp(sector, "///... ", 7) != 0) return false;
    int p = 7;
    long long value = 0;
    while (p < kSectorSize && isDigit(sector[p])) {
        // At most 18 digits are read, which fit into a long long, also after the rounding up in
        // sendSector.
        if (p - 7 >= 18) return false;  // no size of a file
        value = value * 10 + (sector[p] - '0');
        ++p;
    }
    if (p == 7 || p >= kSectorSize || sector[p] != ' ') return false;
    int word = ++p;
    while (p < kSectorSize && isWordByte(sector[p])) ++p;
    if (p == word || p + 1 >= kSectorSize || sector[p] != ' ' || sector[p + 1] != '*') return false;
    text.assign(sector + 7, static_cast<size_t>(p - 7));
    size = value;
    return true;
}

IsoImage::ToolLine IsoImage::parseToolLine(const char* line) {
    ToolLine facts;
    int extents = 0;
    if (std::sscanf(line, kTotalExtents, &extents) == 1) facts.totalExtents = extents;
    const char* p = line;
    while (*p == ' ') ++p;
    if (!isDigit(*p)) return facts;
    char* end = nullptr;
    long number = std::strtol(p, &end, 10);
    // no count of the image tool comes near this; a longer number is no progress
    if (number > kMaxToolNumber) return facts;
    facts.numbered = true;
    facts.number = number;
    facts.extentsWritten = std::strncmp(end, " extents written", 16) == 0;
    // The character behind the digits decides: "34.56% done" is a percent, read again from its
    // start with the fraction, and "1000 extents written" sets kbyte besides extentsWritten. With
    // any other character only the number is reported.
    if (*end == ' ') {
        facts.kbyte = true;
    } else if (*end == '.') {
        facts.percent = true;
        facts.percentDone = std::strtod(p, nullptr);
    }
    return facts;
}
