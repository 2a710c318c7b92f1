// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/Store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <openssl/sha.h>
#include <shared_mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/Log.h"
#include "core/MutexLock.h"
#include "core/UniqueFd.h"
#include "spool/ServiceWait.h"
#include "spool/Session.h"

namespace {

// Read by every write of every upload, set once at start-up: readers share
// the lock and never wait for each other.
std::shared_mutex writingCheckLock;
// Empty until setWritingCheck() is called; uploads then do not wait.
Store::WritingCheck writingCheck;

// The check runs with the shared lock held, so it must not call setWritingCheck(), which would
// wait for this very lock.
bool aWriterWrites() {
    std::shared_lock<std::shared_mutex> guard(writingCheckLock);
    return writingCheck && writingCheck();
}

// Without "/" the text stays one path component, and without "-" the separator that sessionName()
// adds stays recognisable.
std::string sanitised(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c == '/' || c == '-') c = '_';
    return s;
}

// The owner's part of a session name. An owner longer than the part is cut
// and ends in "-" and 16 hex digits of the whole name's SHA-256, so two
// names that share the beginning still get parts of their own; no uncut
// part holds a "-", so no other owner's part is the same.
std::string ownerPart(const std::string& owner) {
    // One character less than the whole name, which leaves room for the "-" that sessionName()
    // puts after this part.
    constexpr size_t kLength = Store::kMaxNameLength - 1;
    constexpr int kHashBytes = 8;
    std::string part = sanitised(owner);
    if (part.size() <= kLength) return part;
    // The hash is taken of the owner as given, not of the sanitised text, so long owners that
    // differ only in "/" and "_" still get different parts.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    ::SHA256(reinterpret_cast<const unsigned char*>(owner.data()), owner.size(), digest);
    std::string hash;
    char hex[3];
    for (int i = 0; i < kHashBytes; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        hash += hex;
    }
    // The cut text, the "-" and the 16 digits add up to exactly kLength.
    return part.substr(0, kLength - hash.size() - 1) + "-" + hash;
}

}  // namespace

// Waits until the checks now running have returned, so the old function is not replaced while in
// use.
void Store::setWritingCheck(WritingCheck check) {
    std::unique_lock<std::shared_mutex> guard(writingCheckLock);
    writingCheck = std::move(check);
}

Store::Store(Config& config)
    : config_(config), spoolDir_(config.copyActiveValue("spoolDir").c_str()), listing_(spoolDir_.str()) {
    // The size of the registry is the limit of open sessions; it is not changed after this. At
    // least one slot exists whatever is configured.
    registry_.resize(static_cast<size_t>(std::max(1, config.getActiveInt("maxOpenSessions"))));
    struct statvfs fs;
    if (::statvfs(spoolDir_.path(), &fs) != 0) throw new Exception("spoolDir does not exist");
    // The unit of all block figures here; the checks keep the divisions by it from dividing by
    // zero.
    blockSize_ = static_cast<long>(fs.f_frsize > 0 ? fs.f_frsize : fs.f_bsize);
    if (blockSize_ < 1) blockSize_ = 1;
    // With 4096-byte blocks, 100 MB are 25600 blocks.
    reservedBlocks_ = static_cast<long long>(config.getActiveInt("reservedMBytes")) * 1048576 / blockSize_;
    maxSizeKB_ = static_cast<long long>(config.getActiveInt("maxMBytesInSpoolDir")) * 1024;
    // Takes the room of the image files off maxSizeKB_, so it has to follow the line that sets it.
    if (!config.imageOnTheFly()) findImageFiles();
    {
        MutexLock guard(lock_);
        scanSessions();
    }
    logf3("sessionsTotal=%d, sizeInKBytes = %lld, reservedBlocks = %lld", sessionsTotal_, sizeKB(), reservedBlocks_);
}

Store::~Store() = default;

namespace {

// Set once by instance(); nothing here deletes the store.
std::atomic<Store*> theStore{nullptr};

}  // namespace

// When the constructor throws, call_once does not count the call as done, so the next caller tries
// again and theStore stays null.
Store& Store::instance() {
    static std::once_flag once;
    std::call_once(once, [] { theStore.store(new Store(Config::current())); });
    return *theStore.load();
}

// Null until instance() has succeeded; unlike instance() it does not create the store.
Store* Store::existing() {
    return theStore.load();
}

void Store::findImageFiles() {
    long long perSessionKB = static_cast<long long>(config_.getActiveInt("maxMBytesPerSession")) * 1024;
    int devices = std::min(config_.deviceCount(), kMaxDevices);
    for (int i = 0; i < devices; ++i) {
        std::string image;
        {
            // The name is copied under the lock of the configuration, so the file calls below run
            // without it.
            MutexLock guard(config_.lock());
            image = config_.device(i).imageFile.str();
        }
        if (image.empty()) continue;
        struct stat st;
        if (::stat(image.c_str(), &st) != 0) {
            // An image file must exist before stat can tell which file system it is on, so a
            // missing one is created empty.
            UniqueFd fd(::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            if (!fd.valid()) throw new Exception("can't create imageFile");
        }
        struct stat spool;
        if (::stat(image.c_str(), &st) != 0) throw new Exception("can't stat imageFile");
        if (::stat(spoolDir_.path(), &spool) != 0) throw new Exception("can't stat spoolDir");
        logf3("imageFileDevice = %d, spoolDirDevice = %d", static_cast<int>(st.st_dev), static_cast<int>(spool.st_dev));
        // An image on the spool's file system competes with the sessions for space. With 700 MB
        // per session, each such device takes 716800 KB off the maximum. The flag makes
        // imageReservation() count the device.
        if (st.st_dev == spool.st_dev) {
            imageOnSpool_[i] = true;
            maxSizeKB_ -= perSessionKB;
        }
    }
}

void Store::scanSessions() {
    std::vector<std::string> names;
    if (!File::listNames(spoolDir_.str(), names)) throw new Exception("spoolDir does not exist");
    for (const std::string& name : names) {
        File dir((spoolDir_.str() + "/" + name).c_str());
        struct stat st;
        // Only real directories with an info file are sessions; other entries of the spool and
        // symbolic links are left alone.
        if (::lstat(dir.path(), &st) != 0 || !S_ISDIR(st.st_mode) || !Session::infoFileExists(dir)) continue;
        // No connection holds a session yet: an open one was left by a crash.
        Session::repairAfterCrash(dir);
        // Counted before its size is read: a session with an unreadable info file still counts as
        // one, with 0 bytes, and does not stop the start.
        sessionsTotal_ += 1;
        try {
            sizeBytes_ += Session::readSizeKB(dir) * 1024;
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            log(3, String::tmp()->append("Store: ")->append(name)->append(": ")->append(e->getMessage()));
        }
    }
}

// ------------------------------------------------------------ sessions

std::string Store::sessionName(const std::string& owner, const std::string& id) {
    // Owner "a-b" and id "x/y" give "a_b-x_y"; an empty id gives "a_b-", the prefix that
    // listSessions() looks for.
    std::string name = ownerPart(owner) + "-" + sanitised(id);
    // The owner's part and its "-" fit within the limit, so only the id can be cut. Ids that are
    // the same up to the cut name the same session.
    return name.substr(0, kMaxNameLength);
}

// Admission goes through the queue first and the registry second. On success the connection keeps
// its place in the queue until unregister(); on each failure handled here the place is given back,
// or it would block those waiting behind it.
Session* Store::createSession(Server* server, int connectionNumber, const ServiceWait& wait, const std::string& owner,
                              const std::string& id, bool isNew) {
    sessionQueue_.add(connectionNumber);
    int maxRank;
    {
        MutexLock guard(lock_);
        // Ranks count from 0, so 4 slots let ranks 0 to 3 through. The lock is released before the
        // wait, because unregister() needs it to free a slot.
        maxRank = static_cast<int>(registry_.size()) - 1;
    }
    if (waitForService(sessionQueue_, maxRank, connectionNumber, wait) != 0) {
        sessionQueue_.remove(connectionNumber);
        throw new Exception("Waiting for session cancelled.");
    }
    try {
        MutexLock guard(lock_);
        return openSession(server, connectionNumber, owner, id, isNew);
    } catch (Exception* e) {
        // Exceptions are thrown as pointers: owned holds this one during the clean-up and
        // release() hands it on to the caller.
        ExceptionPtr owned(e);
        sessionQueue_.remove(connectionNumber);
        throw owned.release();
    }
}

// Call with lock_ held, so that the check for an active name and the taking of the slot are one
// step.
Session* Store::openSession(Server* server, int connectionNumber, const std::string& owner, const std::string& id,
                            bool isNew) {
    std::string name = sessionName(owner, id);
    if (activeLocked(name)) throw new Exception("The session ID is already active.");
    File path((spoolDir_.str() + "/" + name).c_str());
    bool resumed = Session::infoFileExists(path);
    struct stat st;
    // Something without an info file stands at the name; it is refused rather than taken over or
    // overwritten.
    if (!resumed && ::lstat(path.path(), &st) == 0) throw new Exception("Cannot get session directory.");
    if (resumed && isNew) {
        // remove() takes lock_ again while this thread holds it, so lock_ has to be recursive. It
        // also lowers sessionsTotal_, which the new session raises again below.
        remove(name);
        resumed = false;
    }
    // Sets the times to now, so removeOldest(), which goes by the modification time, counts a
    // resumed session as recent.
    if (resumed) ::utimensat(AT_FDCWD, path.path(), nullptr, 0);
    auto slot = std::find_if(registry_.begin(), registry_.end(), [](const Slot& s) { return s.session == nullptr; });
    if (slot == registry_.end()) throw new Exception("internal error in Store::createSession3");
    // Constructed before anything is counted or registered: when it throws, the slot stays free
    // and the counts stay as they were.
    auto* session = new Session(*this, server, id, path);
    if (!resumed) sessionsTotal_ += 1;
    slot->session = session;
    slot->name = name;
    // Kept so that unregister() can give back the right place in the queue.
    slot->queueItem = connectionNumber;
    activeCount_ += 1;
    return session;
}

// Frees the slot and the queue place under one lock, so a connection let through next finds the
// slot free in openSession(). The session object is not deleted here, and an unknown one changes
// nothing.
void Store::unregister(Session* session) {
    MutexLock guard(lock_);
    for (Slot& slot : registry_) {
        if (slot.session != session) continue;
        slot.session = nullptr;
        slot.name.clear();
        activeCount_ -= 1;
        sessionQueue_.remove(slot.queueItem);
        return;
    }
}

bool Store::isActive(const std::string& name) {
    MutexLock guard(lock_);
    return activeLocked(name);
}

// Call with lock_ held; free slots are passed over.
bool Store::activeLocked(const std::string& name) const {
    return std::any_of(registry_.begin(), registry_.end(),
                       [&name](const Slot& s) { return s.session != nullptr && s.name == name; });
}

std::vector<std::string> Store::listSessions(const std::string& owner, int max) {
    // What follows the prefix is the id as stored, sanitised and perhaps cut, not the text the
    // client first sent.
    return listing_.suffixesOf(sessionName(owner, ""), max);
}

void Store::getSessionInfo(const std::string& owner, const std::string& id, int& files, int& tracks) {
    long long sizeKB;
    // Read from the info file without lock_, so an open session shows the counts last written
    // there. The size is dropped.
    Session::readPreviousSession(File((spoolDir_.str() + "/" + sessionName(owner, id)).c_str()), files, tracks, sizeKB);
}

// Does not look whether the session is open; the callers in this file make sure of that first. A
// directory without an info file is deleted without touching the totals.
void Store::remove(const std::string& name) {
    MutexLock guard(lock_);
    File path((spoolDir_.str() + "/" + name).c_str());
    if (Session::infoFileExists(path)) {
        sessionsTotal_ -= 1;
        long long kb = 0;
        try {
            kb = Session::readSizeKB(path);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
        }
        // An unreadable size takes off nothing, and the total is kept from going below 0.
        sizeBytes_ = std::max(0LL, sizeBytes_ - kb * 1024);
    }
    log(3, "remove(" + path.str() + ")");
    Session::removeRecursive(path.str());
    log(3, "remove(" + path.str() + ")");
}

void Store::removeSession(const std::string& name) {
    MutexLock guard(lock_);
    if (activeLocked(name)) throw new Exception("Cannot remove an active session.");
    remove(name);
}

// ------------------------------------------------------------ space

long long Store::blocks(long long bytes) const {
    // Rounds up: with 4096-byte blocks, 4097 bytes take 2 blocks.
    return bytes <= 0 ? 0 : (bytes + blockSize_ - 1) / blockSize_;
}

// The blocks that image files on the spool's file system may still grow by. With 4096-byte blocks,
// a 700 MB session is 179200 blocks; an image that already has 300 MB (76800) leaves 102400 to
// reserve. A missing image reserves the full size.
long long Store::imageReservation() {
    if (config_.imageOnTheFly()) return 0;
    long long perSession = blocks(static_cast<long long>(config_.getActiveInt("maxMBytesPerSession")) * 1048576);
    long long reservation = 0;
    int devices = std::min(config_.deviceCount(), kMaxDevices);
    for (int i = 0; i < devices; ++i) {
        if (!imageOnSpool_[i]) continue;
        std::string image;
        {
            MutexLock guard(config_.lock());
            image = config_.device(i).imageFile.str();
        }
        struct stat st;
        reservation += perSession - (::stat(image.c_str(), &st) == 0 ? blocks(st.st_size) : 0);
    }
    return reservation;
}

// Call with lock_ held. Besides the answer it sets roomBytes_, the allowance that reserve() spends
// before the figures are looked at again. A failing statvfs counts as no free space.
bool Store::hasRoom() {
    struct statvfs fs;
    long long free = ::statvfs(spoolDir_.path(), &fs) == 0
                         ? static_cast<long long>(fs.f_bavail) * static_cast<long long>(fs.f_frsize) / blockSize_
                         : 0;
    // Bytes on their way to the disk count as written already.
    free -= blocks(pendingBytes_);
    long long reserved = imageReservation() + reservedBlocks_;
    // Both limits must hold: free blocks beyond the reserve, and the configured maximum with
    // pending bytes included. The bytes of the write being decided are among them, since reserve()
    // adds them first.
    if (reserved < free && (sizeBytes_ + pendingBytes_ + 1023) / 1024 <= maxSizeKB_) {
        // Half the room, for the blocks a file takes besides its data.
        long long room = std::min((free - reserved) * blockSize_, maxSizeKB_ * 1024 - sizeBytes_ - pendingBytes_) / 2;
        // The cap makes even a large room be checked again after kSpaceCheckBytes, as other
        // programs may use the same disk.
        roomBytes_ = std::min(room, kSpaceCheckBytes);
        return true;
    }
    roomBytes_ = 0;
    logf4("freeSpace: free = %lld, reserved = %lld", free, reserved);
    if (sizeKB() > maxSizeKB_) logf4("sizeInKBytes = %lld, maxSizeInKBytes = %lld", sizeKB(), maxSizeKB_);
    return false;
}

void Store::removeOldest() {
    std::vector<std::string> names;
    if (!File::listNames(spoolDir_.str(), names)) throw new Exception("can't open spoolDir");
    std::string oldest;
    struct timespec oldestTime = {0, 0};
    for (const std::string& name : names) {
        File dir((spoolDir_.str() + "/" + name).c_str());
        struct stat st;
        // Open sessions are passed over, so the space of an upload in progress is not reclaimed.
        if (activeLocked(name) || ::lstat(dir.path(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            !Session::infoFileExists(dir))
            continue;
        if (oldest.empty() || st.st_mtim.tv_sec < oldestTime.tv_sec ||
            (st.st_mtim.tv_sec == oldestTime.tv_sec && st.st_mtim.tv_nsec < oldestTime.tv_nsec)) {
            oldest = name;
            oldestTime = st.st_mtim;
        }
    }
    // Also what ends the loop in freeSpace() when only open sessions are left.
    if (oldest.empty()) throw new Exception("out of disk space");
    remove(oldest);
}

void Store::freeSpace() {
    MutexLock guard(lock_);
    while (!hasRoom()) removeOldest();
}

// Bytes written before an error stay in sizeBytes_ when this throws; taking them off again is done
// through forget().
void Store::write(int fd, const char* buffer, size_t length) {
    // A disc being written must not starve for disk bandwidth. Each upload
    // waits by itself; nobody waits for the lock meanwhile.
    while (aWriterWrites()) ::sleep(1);
    size_t done = 0;
    while (done < length) {
        size_t piece = length - done;
        reserve(static_cast<long long>(piece));
        // The bytes themselves go to the disk without the lock, so that
        // uploads of several connections run side by side.
        ssize_t n = ::write(fd, buffer + done, piece);
        // Saved at once, because the calls in settle() may change errno.
        int error = errno;
        // Also after a failed write, or the reserved bytes would stay pending for good.
        settle(static_cast<long long>(piece), n);
        if (n >= 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        switch (error) {
        // Leaves only the switch; the loop reserves and writes the same piece again.
        case EINTR: break;
        // The file system is full whatever its figures say: make room.
        case ENOSPC: {
            MutexLock guard(lock_);
            // Makes the next reserve() look at the file system again instead of relying on the old
            // allowance.
            roomBytes_ = 0;
            removeOldest();
            break;
        }
        case EBADF: throw new Exception("bad file descriptor");
        case EFBIG: throw new Exception("file to big");
        case EIO: throw new Exception("hardware error");
        default: throw new Exception("unknown error");
        }
    }
}

void Store::reserve(long long bytes) {
    MutexLock guard(lock_);
    // Counted before the decision, so that writes side by side never take
    // the spool past its maximum together.
    pendingBytes_ += bytes;
    // The figures are looked at again once the room they showed is used.
    if (bytes > roomBytes_) {
        try {
            freeSpace();
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            // No write follows, so settle() will not take these bytes off.
            pendingBytes_ -= bytes;
            throw owned.release();
        }
    }
    // May go below 0, as hasRoom() grants only half the room: an allowance of 100000 less a write
    // of 262144 leaves -162144, and the next write checks again.
    roomBytes_ -= bytes;
}

// Releases the whole piece but counts only what was written. Of 262144 reserved and 100000
// written, write() reserves the other 162144 anew.
void Store::settle(long long reserved, ssize_t written) {
    MutexLock guard(lock_);
    pendingBytes_ -= reserved;
    if (written > 0) sizeBytes_ += written;
}

void Store::forget(long long bytes) {
    MutexLock guard(lock_);
    // A negative count is taken as 0, so it cannot raise the total.
    sizeBytes_ = std::max(0LL, sizeBytes_ - std::max(0LL, bytes));
}

int Store::sessionsTotal() {
    MutexLock guard(lock_);
    return sessionsTotal_;
}

long long Store::sizeKB() {
    MutexLock guard(lock_);
    // Rounds up, so a single byte shows as 1 KB.
    return (sizeBytes_ + 1023) / 1024;
}

Store::Figures Store::figures() {
    // Held for all the figures, so they belong to one moment; sizeKB() takes the lock a second
    // time.
    MutexLock guard(lock_);
    Figures figures;
    figures.active = activeCount_;
    figures.sessionsTotal = sessionsTotal_;
    figures.sizeKB = sizeKB();
    return figures;
}

int Store::activeCount() {
    MutexLock guard(lock_);
    return activeCount_;
}
