// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <map>
#include <string>

#include "core/Mutex.h"

class Config;

// The process's register of open command sessions: their count and their
// count per peer address (which the connection limits and the status pages
// read), the numbers handed to new
// sessions, and the configuration reloads that wait until no session is
// open. One lock guards all of it; a deferred reload runs under it when the
// last session closes, so no session starts in the middle of a reload.
class SessionRegistry {
public:
    static SessionRegistry& instance();

    // Counts a new session of the peer address in; returns its connection
    // number (0, 1, ...) and, when given, the sessions open with it in all
    // (openNow) and of that address (fromAddressNow).
    int open(const std::string& address = "", int* openNow = nullptr, int* fromAddressNow = nullptr);
    // Counts a session of the address out. The last one runs a waiting
    // reload and a waiting rebuild for an idle server.
    void close(const std::string& address = "");
    int openCount() const;
    int openFrom(const std::string& address) const;

    // The configuration's reload gate: runs fn at once, under the lock, when
    // no session is open and returns true; otherwise keeps fn for the last
    // session to close and returns false.
    bool runWhenIdle(const std::function<void()>& fn);
    // Makes this register the reload gate of config.
    void installReloadGate(Config& config);
    // Runs rebuild once, under the lock, when the last session has closed
    // (at once when none is open).
    void rebuildWhenIdle(std::function<void()> rebuild);

private:
    mutable Mutex lock_;
    int openCount_ GUARDED_BY(lock_) = 0;
    std::map<std::string, int> openFrom_ GUARDED_BY(lock_);  // addresses with sessions open only
    int nextNumber_ GUARDED_BY(lock_) = 0;
    std::function<void()> deferredReload_ GUARDED_BY(lock_);
    std::function<void()> idleRebuild_ GUARDED_BY(lock_);
};
