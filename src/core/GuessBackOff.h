// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "core/Mutex.h"

// Slows down password guessing, per peer address: after kFreeFailures
// failed logins a peer must wait before its next attempt is even checked,
// kFirstDelay after that failure, twice as long after each further one, at
// most kMaxDelay. A success does not clear the count (a peer with one good
// account could otherwise guess another's password between its own
// logins); a peer's failures are forgotten kForgetAfter after its last one.
// The first time a peer is made to wait (again, once forgotten) it is
// logged, once.
//
// One object (shared()) serves every login of the process: the command
// protocol's, the configuration editor's and any other that checks a
// password. It holds at most kMaxPeers peers, dropping the one with the
// oldest failure beyond that. Thread-safe; the clock is injected for tests.
class GuessBackOff {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFreeFailures = 5;
    static constexpr std::chrono::seconds kFirstDelay{4};
    static constexpr std::chrono::seconds kMaxDelay{60};
    static constexpr std::chrono::seconds kForgetAfter{15 * 60};
    static constexpr size_t kMaxPeers = 4096;

    explicit GuessBackOff(std::function<Clock::time_point()> now = Clock::now);
    GuessBackOff(const GuessBackOff&) = delete;
    GuessBackOff& operator=(const GuessBackOff&) = delete;

    static GuessBackOff& shared();

    // Whole seconds (rounded up) before peer may try again; 0 when it may
    // now.
    int secondsToWait(const std::string& peer);
    // Throws Exception* "Too many failed logins from your address; wait N
    // seconds and try again" while the peer must wait.
    void check(const std::string& peer);
    // Counts a failed login of peer.
    void failed(const std::string& peer);

private:
    struct Peer {
        int failures = 0;
        Clock::time_point lastFailure;
        Clock::time_point waitUntil;
        bool logged = false;
    };

    // With lock_ held: drops the peers whose failures are forgotten, and
    // the oldest beyond kMaxPeers.
    void prune(Clock::time_point now) REQUIRES(lock_);
    static Clock::duration delayAfter(int failures);

    std::function<Clock::time_point()> now_;
    Mutex lock_;
    std::map<std::string, Peer> peers_ GUARDED_BY(lock_);
};
