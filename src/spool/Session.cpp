// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/Session.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/Config.h"
#include "config/ConfigLine.h"
#include "config/FileAccess.h"
#include "core/Exception.h"
#include "core/FileText.h"
#include "core/HexDigit.h"
#include "core/Log.h"
#include "core/ScopedFile.h"
#include "core/TextMatch.h"
#include "core/UniqueFd.h"
#include "net/InputStream.h"
#include "protocol/NameCheck.h"
#include "spool/AudioToWAV.h"
#include "spool/MP3ToWAV.h"
#include "spool/OggToWAV.h"
#include "spool/Store.h"
#include "spool/WAVInfo.h"
#include "spool/WAVToWAV.h"

namespace {

enum class Audio { NONE, WAV, MP3, OGG };

// Where the info file is written before it is renamed over the old one.
constexpr const char* kInfoTempPrefix = ".Spindrake.info.";
// Present while a connection holds the session: its info file may lag
// behind the files stored. Left behind by a crash, it has the counts taken
// anew from the files.
constexpr const char* kOpenMarker = ".Spindrake.open";
// The refusals of links of one maker in a session holding the other's.
constexpr const char* kNoServerLinks = "files of the server cannot be linked into a session that holds symbolic links";
constexpr const char* kNoClientLinks =
    "symbolic links cannot be stored in a session that holds files linked on the server";
// The least time between two info files written while uploads go on.
constexpr auto kInfoInterval = std::chrono::seconds(1);

// The largest counts and size (1 PiB) an info file is believed.
constexpr long long kMaxCount = 1LL << 30;
constexpr long long kMaxSizeKB = 1LL << 40;

// The number of a track's entry ("track" and a decimal number: track2 and
// track002.wav are both track 2), or -1 for any other name.
long trackNumber(const std::string& name) {
    if (!TextMatch::beginsWith(name, "track") || name.size() < 6 || !std::isdigit(static_cast<unsigned char>(name[5])))
        return -1;
    return static_cast<long>(std::min<long long>(std::strtol(name.c_str() + 5, nullptr, 10), kMaxCount));
}

Audio audioKind(const std::string& type) {
    if (strcasecmp(type.c_str(), "wav") == 0) return Audio::WAV;
    if (strcasecmp(type.c_str(), "mp3") == 0) return Audio::MP3;
    if (strcasecmp(type.c_str(), "ogg") == 0) return Audio::OGG;
    return Audio::NONE;
}

struct Times {
    explicit Times(time_t time) {
        both[0].tv_sec = both[1].tv_sec = time;
        both[0].tv_nsec = both[1].tv_nsec = 0;
    }
    struct timespec both[2];
};

// The components of a client's name, checked: no "..", not absolute, at
// least one component; "." and empty components are dropped.
std::string relativeName(const std::string& name) {
    NameCheck::check(name);
    if (!name.empty() && name[0] == '/') throw new Exception("file name is absolute");
    std::string relative;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t slash = name.find('/', pos);
        size_t end = slash == std::string::npos ? name.size() : slash;
        std::string component = name.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".") continue;
        if (!relative.empty()) relative += '/';
        relative += component;
    }
    if (relative.empty()) throw new Exception("invalid file name");
    return relative;
}

void removeBelow(int parent, const char* name);

// Names and paths in the links file: two hexadecimal digits a byte, so that
// no byte of them can end a field or a line.
std::string hexText(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) hex.append(1, digits[c >> 4]).append(1, digits[c & 15]);
    return hex;
}

bool fromHex(const std::string& hex, std::string& text) {
    if (hex.size() % 2 != 0) return false;
    text.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigit::value(hex[i]), low = HexDigit::value(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        text.push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

// A new file (mode 0600) named prefix and six characters; its name in name.
int temporaryFile(const std::string& prefix, std::string& name) {
    std::string pattern = prefix + "XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    name = temp.data();
    return fd;
}

// The info file's lines as a configuration file has them; failure is the
// text thrown when the file cannot be opened.
void parseInfoFile(const File& dir, const char* failure, int* files, int* tracks, long long* sizeKB) {
    std::string path = dir.str() + "/" + Session::kInfoFileName;
    ScopedFile in(path.c_str(), "r");
    if (!in) throw new Exception("%s", failure);
    Session::parseInfoText(FileText::readAll(in.get()), files, tracks, sizeKB);
}

}  // namespace

// ------------------------------------------------------------ life cycle

Session::Session(Store& store, Server* owner, const std::string& id, const File& path)
    : store_(store), owner_(owner), id_(id), dir_(path) {
    if (File::exists(dir_.str())) {
        if (!repairAfterCrash(dir_)) removeLeftovers(dir_);
        long long sizeKB = 0;
        readInfoFile(dir_, files_, tracks_, sizeKB);
        size_ = static_cast<int64_t>(sizeKB) * 1024;
    } else {
        mkdirs(dir_.str());
        std::string info = dir_.str() + "/" + kInfoFileName;
        UniqueFd fd(::open(info.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) throw new Exception("internal error: Cannot create infofile.");
    }
    std::string marker = dir_.str() + "/" + kOpenMarker;
    UniqueFd fd(::open(marker.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Without it no upload can start ("cannot open file").
    sessionFd_.reset(::open(dir_.str().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Names need not be hard to guess (the directory is the daemon's own),
    // only seldom taken already.
    uploadNumber_ = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    infoWrittenAt_ = std::chrono::steady_clock::now();
    readLinkKind();
    judgeLinkedFilesAgain();
}

Session::~Session() {
    try {
        // no command is left to refuse a track without audio: it is dropped
        if (audioToWAV_) finishAudioTrack();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        log(1, String::tmp()->append("Session::~Session: ")->append(e->getMessage()));
    }
    // An upload that was not ended is incomplete (the client went away).
    discardUpload();
    giveBackEmptyTrack();
    writeLinksFile();
    // The marker goes only once the info file holds the final counts.
    if (writeInfoFile()) ::unlink((dir_.str() + "/" + kOpenMarker).c_str());
    store_.unregister(this);
    if (store_.config().removeSessions()) {
        try {
            store_.removeSession(dir_.getName().str());
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            log(3, String::tmp()->append("Session::~Session: ")->append(e->getMessage()));
        }
    }
}

void Session::giveBackEmptyTrack() {
    struct stat st;
    if (currentTrack_ && tracks_ > 0 && currentTrackNo_ == tracks_ && ::lstat(currentTrack_->path(), &st) != 0)
        tracks_ -= 1;
}

// ------------------------------------------------------------ names

File Session::pathIn(const std::string& name) {
    std::string relative = relativeName(name);
    makeSureOfDataTrack();
    checkLinks(relative);
    return File((currentTrack_->str() + "/" + relative).c_str());
}

void Session::checkLinks(const std::string& name) {
    if (!currentTrack_) return;
    std::string path = currentTrack_->str();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISLNK(st.st_mode)) throw new Exception("file name contains link");
    if (!S_ISDIR(st.st_mode)) return;
    size_t pos = 0;
    while (pos < name.size()) {
        size_t slash = name.find('/', pos);
        size_t end = slash == std::string::npos ? name.size() : slash;
        if (end > pos) {
            path += "/" + name.substr(pos, end - pos);
            if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) throw new Exception("file name contains link");
        }
        pos = end + 1;
    }
}

void Session::makeSureOfDataTrack() {
    if (currentTrack_) {
        struct stat st;
        bool onDisk = ::lstat(currentTrack_->path(), &st) == 0;
        if (dataTrackPending_ && !onDisk) return;
        // A track that is a link (to a directory on the server) is no place
        // to store anything.
        if (onDisk && S_ISDIR(st.st_mode)) return;
    }
    newTrack("dir", false);
    dataTrackPending_ = true;
    // its files come by name, never as track data
    trackOpen_ = false;
}

bool Session::continueLastDataTrack() {
    if (currentTrack_ || tracks_ < 1) return false;
    char name[32];
    std::snprintf(name, sizeof name, "track%03d", tracks_);
    struct stat st;
    if (::lstat((dir_.str() + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    setCurrentTrack(name);
    currentTrackNo_ = tracks_;
    return true;
}

void Session::setCurrentTrack(const std::string& name) {
    forgetCheckedDir();
    currentTrack_ = std::make_unique<File>((dir_.str() + "/" + name).c_str());
    dataTrackPending_ = false;
    trackOpen_ = false;
}

// ------------------------------------------------------------ files

void Session::putFileStart(const std::string& name, long long announced) {
    putFileEnd(-1, 0);
    std::string base;
    std::shared_ptr<const UniqueFd> dir = uploadTarget(name, base);
    // The rename of a named upload would replace a link at its name: the
    // name is judged now. The link of an unnamed one fails on a name that
    // is taken, so its name is judged only then (or when the upload fails,
    // so that a refused name is still the first refusal).
    bool unnamed = dir && mayBeUnnamed(announced);
    if (dir && !unnamed) judgeName(dir->get(), base);
    std::string temp;
    if (dir) openFd_.reset(createUpload(dir->get(), unnamed, temp));
    if (!openFd_.valid()) {
        log(3, "Session::putFileStart: fopen");
        throw new Exception("cannot open file");
    }
    putDir_ = std::move(dir);
    putName_ = base;
    uploadName_ = temp;
    sizeBeforeUpload_ = size_;
    nameJudged_ = !unnamed;
    if (unnamed) putReplaces_ = false;
    // the file system had no unnamed file for it
    if (!temp.empty()) judgeOrDiscard();
}

void Session::judgeName(int dirFd, const std::string& base) {
    struct stat st;
    putReplaces_ = ::fstatat(dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (putReplaces_ && S_ISLNK(st.st_mode)) throw new Exception("file name contains link");
    // A directory that the file replaces may be the one checked or above it.
    if (putReplaces_ && S_ISDIR(st.st_mode)) forgetCheckedDir();
}

void Session::judgeOrDiscard() {
    if (nameJudged_) return;
    nameJudged_ = true;
    try {
        judgeName(putDir_->get(), putName_);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        discardUpload();
        throw owned.release();
    }
}

std::shared_ptr<const UniqueFd> Session::uploadTarget(const std::string& name, std::string& base) {
    std::string relative = relativeName(name);
    size_t slash = relative.rfind('/');
    base = slash == std::string::npos ? relative : relative.substr(slash + 1);
    bool known = false;
    if (checkedDirFd_) {
        std::string parent = currentTrack_->str();
        if (slash != std::string::npos) parent.append(1, '/').append(relative, 0, slash);
        known = parent == checkedDir_;
    }
    if (!known) {
        std::string parent = pathIn(name).getParent().str();
        if (!makeDirs(parent)) return nullptr;
        auto fd = std::make_shared<UniqueFd>(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd->valid()) return nullptr;
        checkedDir_ = parent;
        checkedDirFd_ = std::move(fd);
    }
    return checkedDirFd_;
}

void Session::forgetCheckedDir() {
    checkedDir_.clear();
    checkedDirFd_.reset();
}

namespace {

std::atomic<bool> unnamedUploadsAllowed{true};
// Kernels before 6.10 link a descriptor itself (AT_EMPTY_PATH) only for a
// caller with CAP_DAC_READ_SEARCH, which the daemon gave up with root.
std::atomic<bool> emptyPathLinks{true};

// The running process can name its own descriptors through /proc, which
// links an unnamed file without those rights.
bool procFdUsable() {
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

bool linkDescriptor(int fd, int dirFd, const char* name) {
    if (emptyPathLinks.load()) {
        if (::linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT && errno != EPERM) return false;
        emptyPathLinks.store(false);
    }
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), dirFd, name, AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

void Session::setUnnamedUploads(bool allowed) {
    unnamedUploadsAllowed.store(allowed);
}

bool Session::mayBeUnnamed(long long announced) const {
    return announced >= 0 && announced <= kUnnamedUploadMax && unnamedUploads_ && unnamedUploadsAllowed.load() &&
           procFdUsable();
}

int Session::createUpload(int dirFd, bool unnamed, std::string& name) {
    name.clear();
    if (unnamed) {
        int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        // EISDIR from a kernel that knows no O_TMPFILE
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) unnamedUploads_ = false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%08x", kUploadPrefix, uploadNumber_++);
        name = text;
        int fd = ::openat(sessionFd_.get(), text, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool Session::nameUpload() {
    if (!uploadName_.empty()) {
        bool named = ::renameat(sessionFd_.get(), uploadName_.c_str(), putDir_->get(), putName_.c_str()) == 0;
        if (named) uploadName_.clear();
        return named;
    }
    return linkDescriptor(openFd_.get(), putDir_->get(), putName_.c_str());
}

void Session::putFileContinue(const char* data, size_t length) {
    if (!openFd_.valid()) {
        log(3, "Session::putFileContinue: no open file");
        throw new Exception("no open file");
    }
    copy(data, openFd_.get(), length);
}

void Session::putFileData(InputStream& stream, long long length) {
    if (!openFd_.valid()) {
        skip(stream, length);
        throw new Exception("no open file");
    }
    copy2(stream, openFd_.get(), length);
}

void Session::putFileEnd(int mode, time_t time) {
    if (!openFd_.valid()) return;
    if (mode >= 0) {
        ::fchmod(openFd_.get(), static_cast<mode_t>(mode) & 07777);
        ::futimens(openFd_.get(), Times(time).both);
    }
    bool named = !nameJudged_ && nameUpload();
    // a name taken: judged now, and replaced unless refused
    if (!named && !nameJudged_ && errno == EEXIST) judgeOrDiscard();
    if (!named && nameJudged_) {
        // What the name held before is replaced only by a complete upload.
        if (putReplaces_) removeBelow(putDir_->get(), putName_.c_str());
        named = nameUpload();
    }
    if (!named) {
        log(3, "Session::putFileEnd: rename");
        discardUpload();
        throw new Exception("cannot open file");
    }
    openFd_.reset();
    putDir_.reset();
    files_ += 1;
    infoChanged();
}

int64_t Session::uploadBytes() const {
    struct stat st;
    bool known = openFd_.valid() ? ::fstat(openFd_.get(), &st) == 0
                                 : !uploadName_.empty() &&
                                       ::fstatat(sessionFd_.get(), uploadName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return known ? static_cast<int64_t>(st.st_size) : 0;
}

void Session::discardUpload() {
    if (!putDir_) {
        openFd_.reset();
        return;
    }
    // The store counted what reached the disk; the session goes back to
    // what it held before the upload.
    store_.forget(uploadBytes());
    size_ = sizeBeforeUpload_;
    // An unnamed upload goes with its descriptor.
    openFd_.reset();
    if (!uploadName_.empty()) ::unlinkat(sessionFd_.get(), uploadName_.c_str(), 0);
    uploadName_.clear();
    putDir_.reset();
    infoChanged();
}

void Session::removeLeftovers(const File& dir) {
    std::vector<std::string> names;
    File::listNames(dir.str(), names);
    for (const std::string& name : names) {
        if (TextMatch::beginsWith(name, kUploadPrefix) || TextMatch::beginsWith(name, kInfoTempPrefix))
            ::unlink((dir.str() + "/" + name).c_str());
    }
}

void Session::putFile(InputStream& stream, const std::string& name, long long length, int mode, time_t time) {
    try {
        putFileStart(name, length);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        skip(stream, length);
        throw owned.release();
    }
    try {
        putFileData(stream, length);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        judgeOrDiscard();
        discardUpload();
        throw owned.release();
    }
    putFileEnd(mode, time);
}

void Session::putDummyFile(const std::string& name, const std::string& text, long long length, int mode, time_t time) {
    putFileStart(name, length);
    try {
        checkLimit(length);
        long long written = static_cast<long long>(text.size());
        copy(text.data(), openFd_.get(), text.size());
        std::vector<char> zeros(kDummyBlock, '\0');
        while (written < length) {
            size_t n = static_cast<size_t>(std::min<long long>(length - written, kDummyBlock));
            copy(zeros.data(), openFd_.get(), n);
            written += static_cast<long long>(n);
        }
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        judgeOrDiscard();
        discardUpload();
        throw owned.release();
    }
    putFileEnd(mode, time);
}

void Session::link(const std::string& target, const std::string& name) {
    if (linkKind_ == LinkKind::CLIENT) throw new Exception("%s", kNoServerLinks);
    forgetCheckedDir();
    File path = pathIn(name);
    makeDirs(path.getParent().str());
    // a resumed session must know that its links are the server's
    if (!recordLinkKind(LinkKind::SERVER)) throw new Exception("cannot store the link");
    if (::symlink(target.c_str(), path.path()) != 0) {
        // not reported: the command layer has checked the target
    }
    links_ += 1;
    infoChanged();
}

void Session::putLink(const std::string& name, const std::string& target) {
    if (linkKind() == LinkKind::SERVER) throw new Exception("%s", kNoClientLinks);
    forgetCheckedDir();
    File path = pathIn(name);
    if (!makeDirs(path.getParent().str()) || !recordLinkKind(LinkKind::CLIENT) || !relink(sessionName(path), target))
        throw new Exception("cannot store the link");
    links_ += 1;
    infoChanged();
}

Session::LinkKind Session::linkKind() const {
    if (linkKind_ != LinkKind::NONE) return linkKind_;
    return linked_.empty() ? LinkKind::NONE : LinkKind::SERVER;
}

bool Session::recordLinkKind(LinkKind kind) {
    if (linkKind_ == kind) return true;
    std::string path = dir_.str() + "/" + kLinkKindFileName;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    bool ok = fd.valid() && FileText::writeAll(fd.get(), kind == LinkKind::CLIENT ? "client\n" : "server\n");
    ok = fd.reset() && ok;
    if (ok) linkKind_ = kind;
    return ok;
}

void Session::readLinkKind() {
    ScopedFile in((dir_.str() + "/" + kLinkKindFileName).c_str(), "r");
    if (!in) return;
    std::string text = FileText::readAll(in.get());
    // anything but "client" is taken as the server's: a client's link is
    // never stored without the file saying so
    linkKind_ = TextMatch::beginsWith(text, "client") ? LinkKind::CLIENT : LinkKind::SERVER;
}

// ------------------------------------------------------------ linked local files

std::string Session::descriptorTarget(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string Session::sessionName(const File& path) const {
    return path.str().substr(dir_.str().size() + 1);
}

void Session::linkLocalFile(const std::string& name, int fd, uid_t uid, const std::string& path) {
    UniqueFd held(fd);
    if (linkKind_ == LinkKind::CLIENT) throw new Exception("%s", kNoServerLinks);
    struct stat st;
    if (!held.valid() || ::fstat(held.get(), &st) != 0) throw new Exception("cannot open file");
    forgetCheckedDir();
    File target = pathIn(name);
    std::string key = sessionName(target);
    forgetLinkedFiles(key);
    LinkedFile& file = linked_[key];
    file.fd.reset(held.release());
    file.dev = st.st_dev;
    file.ino = st.st_ino;
    file.uid = uid;
    file.path = path;
    // The judgement is on disk before the link is, so a resumed session
    // knows every link it finds.
    if (!makeDirs(target.getParent().str()) || !writeLinksFile() || !relink(key, descriptorTarget(file.fd.get()))) {
        linked_.erase(key);
        throw new Exception("cannot open file");
    }
    links_ += 1;
    infoChanged();
}

bool Session::relink(const std::string& name, const std::string& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char temp[32];
        std::snprintf(temp, sizeof temp, "%slink%08x", kUploadPrefix, linkNumber_++);
        if (::symlinkat(target.c_str(), sessionFd_.get(), temp) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        removeBelow(sessionFd_.get(), name.c_str());
        if (::renameat(sessionFd_.get(), temp, sessionFd_.get(), name.c_str()) == 0) return true;
        ::unlinkat(sessionFd_.get(), temp, 0);
        return false;
    }
    return false;
}

std::vector<int> Session::linkedDescriptors() const {
    std::vector<int> fds;
    for (const auto& entry : linked_)
        if (entry.second.fd.valid()) fds.push_back(entry.second.fd.get());
    return fds;
}

void Session::checkLinkedFiles() const {
    for (const auto& entry : linked_) {
        if (entry.second.fd.valid()) continue;
        char target[64];
        ssize_t n = ::readlinkat(sessionFd_.get(), entry.first.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, static_cast<size_t>(n)) == kRefusedTarget)
            throw new Exception("The local file %s has changed since it was linked", entry.second.path.c_str());
    }
}

void Session::forgetLinkedFiles(const std::string& name) {
    for (auto it = linked_.lower_bound(name); it != linked_.end();) {
        const std::string& key = it->first;
        bool below = key.compare(0, name.size(), name) == 0 && (key.size() == name.size() || key[name.size()] == '/');
        if (!below) break;
        it = linked_.erase(it);
    }
}

bool Session::writeLinksFile() const {
    std::string text;
    for (const auto& entry : linked_) {
        const LinkedFile& file = entry.second;
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, "%d %llu %llu %u ", file.fd.get(),
                      static_cast<unsigned long long>(file.dev), static_cast<unsigned long long>(file.ino),
                      static_cast<unsigned>(file.uid));
        text += numbers + hexText(entry.first) + " " + hexText(file.path) + "\n";
    }
    std::string path = dir_.str() + "/" + kLinksFileName;
    if (text.empty()) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    std::string temp;
    UniqueFd fd(temporaryFile(dir_.str() + "/" + kUploadPrefix, temp));
    bool ok = fd.valid() && FileText::writeAll(fd.get(), text);
    ok = fd.reset() && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void Session::judgeLinkedFilesAgain() {
    ScopedFile in((dir_.str() + "/" + kLinksFileName).c_str(), "r");
    if (!in) return;
    std::istringstream lines(FileText::readAll(in.get()));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int oldFd = -1;
        unsigned long long dev = 0, ino = 0;
        unsigned uid = 0;
        std::string hexName, hexPath, name, path;
        if (!(fields >> oldFd >> dev >> ino >> uid >> hexName >> hexPath) || !fromHex(hexName, name) ||
            !fromHex(hexPath, path) || name.empty() || linked_.count(name) != 0)
            continue;
        // Only a link this session made is taken, as it was left.
        char target[64];
        ssize_t n = ::readlinkat(sessionFd_.get(), name.c_str(), target, sizeof target - 1);
        std::string left = n >= 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
        if (left != descriptorTarget(oldFd) && left != kRefusedTarget) continue;
        LinkedFile& file = linked_[name];
        file.dev = static_cast<dev_t>(dev);
        file.ino = static_cast<ino_t>(ino);
        file.uid = static_cast<uid_t>(uid);
        file.path = path;
        struct stat st;
        if (left != kRefusedTarget) file.fd.reset(FileAccess::openReadableBy(path, file.uid).release());
        if (file.fd.valid() && ::fstat(file.fd.get(), &st) == 0 && st.st_dev == file.dev && st.st_ino == file.ino &&
            relink(name, descriptorTarget(file.fd.get())))
            continue;
        if (left != kRefusedTarget) log(3, path + " has changed since it was linked");
        file.fd.reset();
        relink(name, kRefusedTarget);
    }
    writeLinksFile();
}

void Session::mkdir(const std::string& name, int mode, time_t time) {
    // Directories get mode 0700 whatever the client asks; the mode of the
    // files in them decides what the disc shows.
    (void)mode;
    forgetCheckedDir();
    File path = pathIn(name);
    makeDirs(path.str());
    ::utimensat(AT_FDCWD, path.path(), Times(time).both, AT_SYMLINK_NOFOLLOW);
}

void Session::remove(const std::string& name) {
    forgetCheckedDir();
    File path = pathIn(name);
    makeDirs(path.getParent().str());
    removeRecursive(path.str());
    forgetLinkedFiles(sessionName(path));
}

// ------------------------------------------------------------ tracks

void Session::newTrack(const std::string& type, bool noConvert) {
    closeOpenTrack();
    std::string extension;
    if (type == "image" || type == "iso") extension = ".iso";
    if (type == "inf") trackInfoFiles_ = true;
    if (type == "inf" && currentTrack_) {
        // The information file of the current track: its name with ".inf"
        // in place of its extension.
        std::string name = currentTrack_->getName().str();
        size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.erase(dot);
        setCurrentTrack(name + ".inf");
        trackOpen_ = true;
        return;
    }
    Audio audio = audioKind(type);
    if (audio != Audio::NONE) {
        extension = ".wav";
        if (!noConvert) {
            Config& config = store_.config();
            if (audio == Audio::WAV) audioToWAV_ = std::make_unique<WAVToWAV>(config);
            if (audio == Audio::MP3) audioToWAV_ = std::make_unique<MP3ToWAV>(config);
            if (audio == Audio::OGG) audioToWAV_ = std::make_unique<OggToWAV>(config);
        }
    }
    tracks_ += 1;
    char name[32];
    std::snprintf(name, sizeof name, "track%03d%s", tracks_, extension.c_str());
    setCurrentTrack(name);
    currentTrackNo_ = tracks_;
    trackOpen_ = true;
    writeInfoFile();
}

void Session::putTrackData(InputStream& stream, long long length) {
    if (!trackOpen_) {
        // a finished track (a closed WAV has its header) takes nothing more
        skip(stream, length);
        throw new Exception("no open track");
    }
    if (!audioToWAV_) {
        writeToTrack([&](int fd) { copy2(stream, fd, length); }, [&] { skip(stream, length); });
        return;
    }
    try {
        writeToTrack([&](int fd) { convert(stream, fd, length); }, [&] { skip(stream, length); });
        // a decoder that has given up already is not waited for until the
        // track is closed
        if (audioToWAV_->finished() && !audioToWAV_->succeeded())
            throw new Exception("%s", noAudioText(tracks_).c_str());
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        dropCurrentTrack();
        throw owned.release();
    }
}

void Session::convert(InputStream& stream, int fd, long long length) {
    audioToWAV_->setInputStream(&stream);
    audioToWAV_->addInput(length);
    try {
        const char* data;
        int n;
        while ((n = audioToWAV_->nextBlock(data)) > 0) copy(data, fd, static_cast<size_t>(n));
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        drainConverter();
        audioToWAV_->setInputStream(nullptr);
        throw owned.release();
    }
    audioToWAV_->setInputStream(nullptr);
}

std::string Session::noAudioText(int track) {
    char text[64];
    std::snprintf(text, sizeof text, "no audio in track %d", track);
    return text;
}

void Session::dropCurrentTrack() {
    audioToWAV_.reset();
    trackOpen_ = false;
    if (currentTrack_) {
        struct stat st;
        if (::lstat(currentTrack_->path(), &st) == 0 && S_ISREG(st.st_mode)) {
            // the store counted every byte written into it
            int64_t bytes = static_cast<int64_t>(st.st_size);
            size_ = std::max<int64_t>(0, size_ - bytes);
            store_.forget(bytes);
        }
        ::unlink(currentTrack_->path());
        currentTrack_.reset();
        forgetCheckedDir();
    }
    tracks_ = std::max(0, tracks_ - 1);
    currentTrackNo_ = tracks_;
    writeInfoFile();
}

void Session::appendTrackData(const char* data, size_t length) {
    writeToTrack([&](int fd) { copy(data, fd, length); });
}

void Session::writeToTrack(const std::function<void(int fd)>& write, const std::function<void()>& refused) {
    UniqueFd fd(currentTrack_
                    ? ::open(currentTrack_->path(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)
                    : -1);
    if (!fd.valid()) {
        if (refused) refused();
        throw new Exception("cannot store track");
    }
    try {
        write(fd.get());
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        fd.reset();
        writeInfoFile();
        throw owned.release();
    }
    fd.reset();
    // A track grows by many writes; after a crash its bytes are recounted.
    infoChanged();
}

void Session::drainConverter() {
    // Reads what is left of the announced input, so the command stream stays
    // in step, and drops the decoder's output.
    try {
        const char* data;
        while (audioToWAV_->nextBlock(data) > 0) {
        }
    } catch (Exception* e) {
        ExceptionPtr owned(e);
    }
}

void Session::closeAudioTrack() {
    int track = tracks_;
    if (!finishAudioTrack()) throw new Exception("%s", noAudioText(track).c_str());
}

void Session::closeOpenTrack() {
    trackOpen_ = false;
    if (audioToWAV_) closeAudioTrack();
}

bool Session::finishAudioTrack() {
    debug("audioToWAV", "Session::closeAudioTrack()");
    if (!audioToWAV_) {
        log(1, "Session::closeAudioTrack(): audioToWAV == NULL");
        return true;
    }
    trackOpen_ = false;
    audioToWAV_->finishInput();
    bool good = false;
    UniqueFd fd(currentTrack_ ? ::open(currentTrack_->path(), O_RDWR | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (fd.valid()) {
        ::lseek(fd.get(), 0, SEEK_END);
        try {
            const char* data;
            int n;
            while ((n = audioToWAV_->nextBlock(data)) > 0) copy(data, fd.get(), static_cast<size_t>(n));
            good = audioToWAV_->succeeded();
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            log(3, String::tmp()->append("Session::closeAudioTrack: ")->append(e->getMessage()));
        }
        audioToWAV_->writeHeader(fd.get());
    }
    if (!good) {
        // an empty or undecodable track would go onto the disc as silence
        log(1, "Session::closeAudioTrack: " + noAudioText(tracks_));
        fd.reset();
        dropCurrentTrack();
    }
    audioToWAV_.reset();
    debug("audioToWAV", "Session::closeAudioTrack() end");
    writeInfoFile();
    return good;
}

void Session::addServerTrack(const std::string& path, const std::string& type) {
    Audio audio = audioKind(type);
    bool cdAudio = false;
    if (audio == Audio::WAV) {
        try {
            WAVInfo info;
            readWAVInfo(path.c_str(), info);
            cdAudio = info.isCDAudio();
        } catch (Exception* e) {
            ExceptionPtr owned(e);
        }
    }
    if (audio != Audio::NONE && !cdAudio) {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) throw new Exception("Cannot open track %s on the server", path.c_str());
        InputStream stream(fd.get(), kCopyBlock);
        newTrack(type, false);
        struct stat st;
        long long length = ::fstat(fd.get(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
        putTrackData(stream, length);
        // the whole file is there: the decoder's verdict comes at once
        closeAudioTrack();
        return;
    }
    newTrack(type, true);
    // a linked file is the track as it is
    trackOpen_ = false;
    if (::symlink(path.c_str(), currentTrack_->path()) != 0) {
        // a track that cannot be linked is missing when the disc is written
    }
}

const File* Session::firstTrack() {
    closeOpenTrack();
    currentTrackNo_ = 0;
    return nextTrack();
}

const File* Session::nextTrack() {
    std::vector<std::string> names;
    if (!File::listNames(dir_.str(), names)) return nullptr;
    std::string found;
    for (const std::string& name : names) {
        if (TextMatch::endsWith(name, ".inf")) continue;
        if (trackNumber(name) == currentTrackNo_ + 1) {
            found = name;
            break;
        }
    }
    if (found.empty() || !File::exists(dir_.str() + "/" + found)) return nullptr;
    setCurrentTrack(found);
    currentTrackNo_ += 1;
    return currentTrack_.get();
}

// ------------------------------------------------------------ writing

void Session::checkLimit(long long length) const {
    // Compared with what is left, so that no announced size can overflow.
    long long limit = static_cast<long long>(std::max(0, store_.config().getActiveInt("maxMBytesPerSession"))) *
                      1048576;
    if (length < 0 || length > limit - static_cast<long long>(size_)) throw new Exception("session to big");
}

void Session::copy(const char* data, int fd, size_t length) {
    checkLimit(static_cast<long long>(length));
    if (fd < 0) throw new Exception("Session::copy: fd == -1");
    store_.write(fd, data, length);
    // Counted once stored: bytes that found no room are no part of it.
    size_ += static_cast<int64_t>(length);
}

void Session::copy2(InputStream& stream, int fd, long long length) {
    long long remaining = length;
    try {
        checkLimit(length);
        if (fd < 0) throw new Exception("Session::copy2: fd == -1");
        if (!copyBuffer_) copyBuffer_ = std::make_unique<char[]>(kWriteUnit);
        while (remaining > 0) {
            // The stream gives at most its buffer's worth a read; the pieces
            // are gathered so that the disk gets whole write units.
            int want = static_cast<int>(std::min<long long>(remaining, kWriteUnit));
            int filled = 0;
            bool ended = false;
            while (filled < want) {
                int n = stream.read(copyBuffer_.get(), filled, want - filled);
                if (n < 1) {
                    ended = true;
                    break;
                }
                filled += n;
            }
            remaining -= filled;
            if (filled > 0) store_.write(fd, copyBuffer_.get(), static_cast<size_t>(filled));
            size_ += filled;
            if (ended) throw new Exception("unexpected end of inStream");
        }
    } catch (Exception* e) {
        // The rest of the announced bytes is read all the same, so the next
        // command line is read as one.
        ExceptionPtr owned(e);
        skip(stream, remaining);
        throw owned.release();
    }
}

void Session::skip(InputStream& stream, long long length) {
    if (length > 0) stream.skip(static_cast<long>(length));
}

// ------------------------------------------------------------ info file

bool Session::infoFileExists(const File& dir) {
    return File::exists(dir.str() + "/" + kInfoFileName);
}

void Session::parseInfoText(const std::string& text, int* files, int* tracks, long long* sizeKB) {
    for (const std::string& piece : ConfigLine::pieces(text)) {
        std::string name, value;
        if (!ConfigLine::split(piece, &name, &value)) continue;
        // The file may have been written by anyone with access to the
        // spool: every figure is kept in a range that sums safely.
        long long number = std::strtoll(value.c_str(), nullptr, 10);
        if (name == "files" && files != nullptr) *files = static_cast<int>(std::clamp(number, 0LL, kMaxCount));
        if (name == "tracks" && tracks != nullptr) *tracks = static_cast<int>(std::clamp(number, 0LL, kMaxCount));
        if (name == "sizeInKBytes" && sizeKB != nullptr) *sizeKB = std::clamp(number, 0LL, kMaxSizeKB);
    }
}

void Session::readInfoFile(const File& dir, int& files, int& tracks, long long& sizeKB) {
    parseInfoFile(dir, "internal error: Cannot read sessionInfo.", &files, &tracks, &sizeKB);
    logf3("read previous session: files=%d, tracks=%d, size_KB=%lld", files, tracks, sizeKB);
}

long long Session::readSizeKB(const File& dir) {
    long long sizeKB = 0;
    parseInfoFile(dir, "internal error: can't read sessionInfo", nullptr, nullptr, &sizeKB);
    return sizeKB;
}

void Session::readPreviousSession(const File& dir, int& files, int& tracks, long long& sizeKB) {
    log(3, "dir = " + dir.str());
    files = tracks = 0;
    sizeKB = 0;
    if (File::exists(dir.str())) readInfoFile(dir, files, tracks, sizeKB);
}

bool Session::writeInfoFile() {
    infoWrittenAt_ = std::chrono::steady_clock::now();
    infoBehind_ = false;
    // An upload under way is not counted until it ends.
    int64_t stored = putDir_ ? sizeBeforeUpload_ : size_;
    return storeInfoFile(dir_, (stored + 1023) / 1024, files_, tracks_);
}

void Session::infoChanged() {
    infoBehind_ = true;
    if (std::chrono::steady_clock::now() - infoWrittenAt_ >= kInfoInterval) writeInfoFile();
}

long long Session::infoDueInMs() const {
    if (!infoBehind_) return -1;
    auto left = kInfoInterval - (std::chrono::steady_clock::now() - infoWrittenAt_);
    return std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
}

void Session::writeInfoIfBehind() {
    if (infoBehind_) writeInfoFile();
}

bool Session::storeInfoFile(const File& dir, long long sizeKB, int files, int tracks) {
    // Written beside and renamed over the old one: a crash leaves either.
    std::string path = dir.str() + "/" + kInfoFileName;
    std::string temp;
    UniqueFd fd(temporaryFile(dir.str() + "/" + kInfoTempPrefix, temp));
    if (!fd.valid()) return false;
    char text[128];
    int n = std::snprintf(text, sizeof text, "sizeInKBytes=%lld\nfiles=%d\ntracks=%d\n", sizeKB, files, tracks);
    bool ok = ::write(fd.get(), text, static_cast<size_t>(n)) == n;
    ok = fd.reset() && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

namespace {

// The regular files below dir and their bytes (symbolic links are not
// followed).
void countBelow(const std::string& dir, int& files, long long& bytes) {
    std::vector<std::string> names;
    File::listNames(dir, names);
    for (const std::string& name : names) {
        std::string path = dir + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) countBelow(path, files, bytes);
        if (!S_ISREG(st.st_mode)) continue;
        files += 1;
        bytes += static_cast<long long>(st.st_size);
    }
}

}  // namespace

bool Session::repairAfterCrash(const File& dir) {
    std::string marker = dir.str() + "/" + kOpenMarker;
    if (!File::exists(marker)) return false;
    removeLeftovers(dir);
    // The counts of what is stored: the files of the data tracks, the
    // highest track number and the bytes of all tracks.
    int files = 0, tracks = 0;
    long long bytes = 0;
    std::vector<std::string> names;
    File::listNames(dir.str(), names);
    for (const std::string& name : names) {
        long number = trackNumber(name);
        if (number < 0) continue;
        tracks = std::max(tracks, static_cast<int>(number));
        std::string path = dir.str() + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) countBelow(path, files, bytes);
        if (S_ISREG(st.st_mode)) bytes += static_cast<long long>(st.st_size);
    }
    log(3, "Session: counted again after a crash: " + dir.str());
    if (storeInfoFile(dir, (bytes + 1023) / 1024, files, tracks)) ::unlink(marker.c_str());
    return true;
}

// ------------------------------------------------------------ paths

bool Session::mkdirs(const std::string& path, size_t from) {
    struct stat st;
    for (size_t pos = std::max<size_t>(from, 1); pos <= path.size(); ++pos) {
        if (pos < path.size() && path[pos] != '/') continue;
        std::string prefix = path.substr(0, pos);
        if (::stat(prefix.c_str(), &st) != 0 && ::mkdir(prefix.c_str(), 0700) != 0) return false;
    }
    return true;
}

bool Session::makeDirs(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // The walk starts at the track directory: the spool above it is there.
    const std::string& track = currentTrack_->str();
    size_t from = path.compare(0, track.size(), track) == 0 ? track.size() : 1;
    return mkdirs(path, from) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Removes name below the directory parent refers to, by descriptor, so that
// nothing below a symbolic link is ever reached.
void removeBelow(int parent, const char* name) {
    struct stat st;
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(parent, name, 0);
        return;
    }
    UniqueFd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid()) {
        DIR* d = ::fdopendir(fd.get());
        if (d != nullptr) {
            fd.release();  // the directory stream closes it now
            std::vector<std::string> entries;
            while (struct dirent* entry = ::readdir(d)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    entries.emplace_back(entry->d_name);
            }
            for (const std::string& entry : entries) removeBelow(::dirfd(d), entry.c_str());
            ::closedir(d);
        }
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

void Session::removeRecursive(const std::string& path) {
    removeBelow(AT_FDCWD, path.c_str());
}
