// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "core/File.h"
#include "core/Mutex.h"
#include "spool/Queue.h"
#include "spool/SpoolListing.h"

class Config;
class Server;
class Session;
struct ServiceWait;

// The spool directory and everything in it: the session directories of the
// users, the registry of the sessions that connections hold open (at most
// maxOpenSessions; further connections wait in the session queue), and the
// space accounting. Every write of session data goes through write(), which
// waits while a writer burns, keeps room for the reserved space and the
// writers' image files, and removes the oldest inactive sessions when space
// runs out.
//
// One object serves the process (instance(), made on first use); tests make
// their own over a configuration of theirs, which must outlive it. The
// store does not own the sessions: each connection owns its Session, which
// unregisters itself when it is deleted. The store lock serialises session
// creation, removal and the space accounting and decision of every write;
// the bytes themselves are written outside it, counted meanwhile as
// pending, so that the uploads of several connections run side by side and
// the figures stay exact.
class Store {
public:
    static constexpr int kMaxNameLength = 64;
    static constexpr int kMaxDevices = 20;
    // The most write() lets pass between two looks at the free space.
    static constexpr long long kSpaceCheckBytes = 16LL << 20;

    // Reads spoolDir, maxOpenSessions, reservedMBytes, maxMBytesInSpoolDir
    // and, when imageOnTheFly is off, looks where the writers' image files
    // lie; scans the existing sessions. Throws Exception* "spoolDir does not
    // exist", "can't create imageFile", "can't stat imageFile", "can't stat
    // spoolDir" and the item errors.
    explicit Store(Config& config);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The process's store, over Config::current(), made on first use.
    static Store& instance();
    // The process's store when it has been made, else null (the status
    // pages show "?" then rather than making it).
    static Store* existing();

    // Whether a disc is being written now: write() waits while it says so.
    // The writers lie above the spool, so the daemon sets the question once
    // at start-up; without one no write waits. It serves every store.
    using WritingCheck = std::function<bool()>;
    static void setWritingCheck(WritingCheck check);

    // owner + "-" + id, "/" and "-" inside each written as "_", at most 64
    // characters (the owner cut at 63, a cut owner ending in "-" and a
    // hash of the whole name).
    static std::string sessionName(const std::string& owner, const std::string& id);

    // Waits in the session queue (as connectionNumber, through wait) for a
    // free slot, then opens the session directory of owner and id, or
    // creates it anew (also when isNew and it exists). The caller owns the
    // Session. Throws "Waiting for session cancelled.", "The session ID is
    // already active.", "Cannot get session directory.", "internal error in
    // Store::createSession3".
    Session* createSession(Server* server, int connectionNumber, const ServiceWait& wait, const std::string& owner,
                           const std::string& id, bool isNew);
    // Frees the session's slot; its connection leaves the session queue.
    void unregister(Session* session);
    bool isActive(const std::string& name);
    // The ids of owner's session directories (the names beginning with
    // owner's part and "-", in directory order), at most max. The names
    // are read again only when the spool directory has changed.
    std::vector<std::string> listSessions(const std::string& owner, int max);
    // The file and track counts stored for that session (0 when none).
    void getSessionInfo(const std::string& owner, const std::string& id, int& files, int& tracks);
    // Removes a session directory and its share of the size.
    void remove(const std::string& name);
    // remove(name) unless a connection holds it: "Cannot remove an active
    // session.".
    void removeSession(const std::string& name);
    // Makes room: removes the oldest inactive sessions while the free space
    // is within the reservations or the spool holds more than its maximum.
    // Throws "out of disk space" when nothing is left to remove.
    void freeSpace();
    // Writes all of buffer to fd (a session file), after freeSpace() when
    // the room seen last may not hold it. Throws "out of disk
    // space", "bad file descriptor", "file to big", "hardware error",
    // "unknown error".
    void write(int fd, const char* buffer, size_t length);
    // Bytes written that were removed again (a dropped upload).
    void forget(long long bytes);
    // bytes in whole blocks of the spool file system, rounded up.
    long long blocks(long long bytes) const;

    Config& config() const { return config_; }
    const File& spoolDir() const { return spoolDir_; }
    int sessionsTotal();
    // The spool's size as accounted, in KiB.
    long long sizeKB();
    long long maxSizeKB() const { return maxSizeKB_; }
    int activeCount();
    // The figures the status pages show, read together under the store lock
    // (held only for accounting, never across a write or a burn).
    struct Figures {
        int active = 0;
        int sessionsTotal = 0;
        long long sizeKB = 0;
    };
    Figures figures();

private:
    struct Slot {
        Session* session = nullptr;
        std::string name;
        int queueItem = 0;
    };

    void findImageFiles();
    void scanSessions() REQUIRES(lock_);
    Session* openSession(Server* server, int connectionNumber, const std::string& owner, const std::string& id,
                         bool isNew) REQUIRES(lock_);
    bool activeLocked(const std::string& name) const REQUIRES(lock_);
    // True when the spool has room; logs why not.
    bool hasRoom() REQUIRES(lock_);
    long long imageReservation();
    // Takes room for bytes about to be written (freeSpace() when the room
    // seen last may not hold them); they are pending until settle().
    void reserve(long long bytes);
    // The reserved bytes have been written (written of them, -1 for none).
    void settle(long long reserved, ssize_t written);
    // Removes the inactive session directory modified longest ago. Throws
    // "out of disk space" when there is none.
    void removeOldest() REQUIRES(lock_);

    Config& config_;
    File spoolDir_;
    SpoolListing listing_;
    RecursiveMutex lock_;
    std::vector<Slot> registry_ GUARDED_BY(lock_);
    int activeCount_ GUARDED_BY(lock_) = 0;
    int sessionsTotal_ GUARDED_BY(lock_) = 0;
    Queue sessionQueue_;
    long blockSize_ = 1;
    long long reservedBlocks_ = 0;
    long long maxSizeKB_ = 0;
    long long sizeBytes_ GUARDED_BY(lock_) = 0;
    // Bytes that may still be written before the free space is looked at
    // again: write() checks it at least every kSpaceCheckBytes.
    long long roomBytes_ GUARDED_BY(lock_) = 0;
    // Bytes reserved by writes under way.
    long long pendingBytes_ GUARDED_BY(lock_) = 0;
    bool imageOnSpool_[kMaxDevices] = {};
};
