// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

#include "core/Mutex.h"

// The state of the disc job of one connection, shared by the connection's
// thread and the worker threads of a burn on several writers: the copies
// still to start (taken under the lock), the copies finished, one done flag
// per worker, the client's cancel, the copy source drive, and whether the
// tray of the own writer still has to be reloaded before a verification.
// Owned by the connection's ServerPro.
class JobState {
public:
    static constexpr int kMaxWorkers = 100;

    // A new burn job of copies copies on workers writers.
    void start(int copies, int workers);
    // Takes one copy to write; false when none is left.
    bool takeCopy();
    // Counts a finished copy; its number (1, 2, ...).
    int copyDone();
    void setDone(int worker);
    bool allDone();
    int copiesDone();
    // The failure of a worker's copy, kept when it is the first.
    void setWorkerFailure(const std::string& text);
    std::string workerFailure();

    // The paths of the session's tracks in order (the first one is the
    // data directory of a data disc), taken by the connection's thread when
    // the job starts, before any worker runs; the job's threads read these
    // instead of the session, which belongs to the connection's thread.
    void setTracks(std::vector<std::string> tracks) { tracks_ = std::move(tracks); }
    const std::vector<std::string>& tracks() const { return tracks_; }
    // The first track's path, "" for none.
    std::string firstTrack() const { return tracks_.empty() ? std::string() : tracks_.front(); }
    // True when the first track is a directory of files: a data disc.
    bool dataDisc() const;
    // The descriptors of the session's linked local files, taken with the
    // tracks: the tools that read the tracks inherit them.
    void setLinkedFiles(std::vector<int> fds) { linkedFiles_ = std::move(fds); }
    const std::vector<int>& linkedFiles() const { return linkedFiles_; }
    // The session's symbolic links are the client's, taken with the tracks:
    // no tool of the job follows a link then (the image keeps them as
    // links); otherwise the links are the server's and are followed.
    void setKeepLinks(bool keep) { keepLinks_ = keep; }
    bool keepLinks() const { return keepLinks_; }

    std::atomic<bool> cancelled{false};
    // 0 after the DVD writer tool reloaded the tray itself.
    std::atomic<int> trayLoaded{1};
    // Writer-table index of the reserved copy source drive, -1 for none.
    std::atomic<int> copySource{-1};
    std::atomic<time_t> sessionStart{0};

private:
    Mutex lock_;
    int remaining_ GUARDED_BY(lock_) = 0;
    int copiesDone_ GUARDED_BY(lock_) = 0;
    int workers_ GUARDED_BY(lock_) = 0;
    bool done_[kMaxWorkers] GUARDED_BY(lock_) = {};
    std::string workerFailure_ GUARDED_BY(lock_);
    std::vector<std::string> tracks_;
    std::vector<int> linkedFiles_;
    bool keepLinks_ = false;
};
