// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/GuessBackOff.h"

#include <algorithm>

#include "core/Exception.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/MutexLock.h"

// Makes a peer wait after repeated failed logins. failed() counts a failure and sets the time
// until which the peer waits; check() throws while that time lies ahead, so it belongs before the
// login attempt. Both drop old entries first, under one lock, and read the time through now_.
GuessBackOff::GuessBackOff(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

GuessBackOff& GuessBackOff::shared() {
    // Kept past the exit handlers: connection threads may still log in.
    static auto* backOff = new GuessBackOff();
    return *backOff;
}

GuessBackOff::Clock::duration GuessBackOff::delayAfter(int failures) {
    if (failures < kFreeFailures) return Clock::duration::zero();
    Clock::duration delay = kFirstDelay;
    // Failure number kFreeFailures gets kFirstDelay, and each later one doubles it. Stopping at
    // the maximum also keeps a large count from overflowing the delay.
    for (int i = kFreeFailures; i < failures && delay < kMaxDelay; ++i) delay *= 2;
    return std::min<Clock::duration>(delay, kMaxDelay);
}

int GuessBackOff::secondsToWait(const std::string& peer) {
    MutexLock guard(lock_);
    Clock::time_point now = now_();
    prune(now);
    auto found = peers_.find(peer);
    if (found == peers_.end() || found->second.waitUntil <= now) return 0;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(found->second.waitUntil - now).count();
    // Rounds up, so the peer is not told too short a wait: 2,001 ms gives 3 seconds.
    return static_cast<int>((left + 999) / 1000);
}

void GuessBackOff::check(const std::string& peer) {
    int seconds = secondsToWait(peer);
    if (seconds > 0)
        throw new Exception("Too many failed logins from your address; wait %d seconds and try again", seconds);
}

void GuessBackOff::failed(const std::string& peer) {
    bool first = false;
    int seconds = 0;
    {
        MutexLock guard(lock_);
        Clock::time_point now = now_();
        prune(now);
        Peer& entry = peers_[peer];
        ++entry.failures;
        entry.lastFailure = now;
        Clock::duration delay = delayAfter(entry.failures);
        entry.waitUntil = now + delay;
        // One log line per entry, until prune() forgets the peer; it is written after the lock is
        // released.
        if (delay > Clock::duration::zero() && !entry.logged) {
            entry.logged = true;
            first = true;
            seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(delay).count());
        }
    }
    if (first)
        log(1, "GuessBackOff: " + std::to_string(kFreeFailures) + " failed logins from " + LogText::printable(peer) +
                   "; its next attempts wait, " + std::to_string(seconds) + " seconds at first");
}

void GuessBackOff::prune(Clock::time_point now) {
    for (auto it = peers_.begin(); it != peers_.end();) {
        if (now - it->second.lastFailure >= kForgetAfter)
            it = peers_.erase(it);
        else
            ++it;
    }
    // failed() prunes before it adds its peer, so the table can hold one entry above kMaxPeers
    // until the next call.
    while (peers_.size() > kMaxPeers) {
        auto oldest = std::min_element(peers_.begin(), peers_.end(), [](const auto& a, const auto& b) {
            return a.second.lastFailure < b.second.lastFailure;
        });
        peers_.erase(oldest);
    }
}
