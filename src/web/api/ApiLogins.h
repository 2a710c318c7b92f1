// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "core/Mutex.h"

// The logins of the HTTP API: each is named by a random key that the
// client keeps in its session cookie and carries a second random text, the
// token, that every request that changes something must send back in a
// header (a page of another site can make a browser send the cookie, never
// read the token). A login lasts kLifetime from its start; at most
// kMaxLogins are kept, the oldest dropped beyond that. Keys and tokens come
// from the kernel's random source. One object (shared()) serves the
// process; thread-safe; the clock is injected for tests.
class ApiLogins {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kLifetime{8 * 3600};
    static constexpr size_t kMaxLogins = 4096;
    // Random bytes in a key and in a token (twice as many hex digits).
    static constexpr size_t kRandomBytes = 32;

    struct Login {
        std::string key;
        std::string token;
        // The account's name; "" for an anonymous login.
        std::string user;
        // The address the login came from.
        std::string peer;
        Clock::time_point expires;
        bool anonymous() const { return user.empty(); }
    };

    explicit ApiLogins(std::function<Clock::time_point()> now = Clock::now);
    ApiLogins(const ApiLogins&) = delete;
    ApiLogins& operator=(const ApiLogins&) = delete;

    static ApiLogins& shared();

    // A new login of user ("" anonymous) from peer.
    Login open(const std::string& user, const std::string& peer);
    // The login of key, while it lasts; false for none.
    bool find(const std::string& key, Login& login);
    void close(const std::string& key);
    // True when token is the login's, compared in constant time.
    static bool tokenMatches(const Login& login, const std::string& token);
    // Seconds a login lasts, for the cookie.
    static long lifetimeSeconds() { return static_cast<long>(kLifetime.count()); }

private:
    static std::string randomHex();
    // With lock_ held: drops the logins that ended, and the oldest beyond
    // kMaxLogins - 1.
    void prune(Clock::time_point now) REQUIRES(lock_);

    std::function<Clock::time_point()> now_;
    Mutex lock_;
    std::map<std::string, Login> logins_ GUARDED_BY(lock_);
};
