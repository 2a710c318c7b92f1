#pragma once

#include <functional>
#include <mutex>

class Config;

// The process's register of open command sessions: their count (which the
// connection limit and the status pages read), the numbers handed to new
// sessions, and the configuration reloads that wait until no session is
// open. One lock guards all of it; a deferred reload runs under it when the
// last session closes, so no session starts in the middle of a reload.
class SessionRegistry {
public:
    static SessionRegistry& instance();

    // Counts a new session in; returns its connection number (0, 1, ...)
    // and, when openNow is given, the sessions open with it.
    int open(int* openNow = nullptr);
    // Counts a session out. The last one runs a waiting reload and a waiting
    // rebuild for an idle server.
    void close();
    int openCount() const;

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
    mutable std::mutex lock_;
    int openCount_ = 0;
    int nextNumber_ = 0;
    std::function<void()> deferredReload_;
    std::function<void()> idleRebuild_;
};
