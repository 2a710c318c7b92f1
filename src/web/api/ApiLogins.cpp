// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/api/ApiLogins.h"

#include <openssl/crypto.h>

#include "config/ConfigPassword.h"
#include "core/MutexLock.h"

// Adding kLifetime to a time point binds it to a reference, which before C++17 needs this
// definition outside the class.
constexpr std::chrono::seconds ApiLogins::kLifetime;

ApiLogins::ApiLogins(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

ApiLogins& ApiLogins::shared() {
    // kept past the exit handlers: connection threads may still ask
    static ApiLogins& logins = *new ApiLogins();
    return logins;
}

std::string ApiLogins::randomHex() {
    unsigned char bytes[kRandomBytes];
    ConfigPassword::randomBytes(bytes, sizeof bytes);
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        // High half first: the byte 0xA7 becomes "a7".
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

ApiLogins::Login ApiLogins::open(const std::string& user, const std::string& peer) {
    Login login;
    login.key = randomHex();
    login.token = randomHex();
    login.user = user;
    login.peer = peer;
    // Taken only after the random texts are made, so other threads do not wait for them.
    MutexLock guard(lock_);
    Clock::time_point now = now_();
    login.expires = now + kLifetime;
    // Pruning before the insertion leaves room for one more, so the map never holds more than
    // kMaxLogins.
    prune(now);
    logins_[login.key] = login;
    return login;
}

bool ApiLogins::find(const std::string& key, Login& login) {
    MutexLock guard(lock_);
    auto found = logins_.find(key);
    if (found == logins_.end()) return false;
    // open() is the only caller of prune(), so a login that has run out may still be in the map
    // and must be refused here.
    if (found->second.expires <= now_()) {
        logins_.erase(found);
        return false;
    }
    // A copy, which the caller can use after the lock is released, even if the login is closed
    // meanwhile.
    login = found->second;
    return true;
}

void ApiLogins::close(const std::string& key) {
    MutexLock guard(lock_);
    logins_.erase(key);
}

bool ApiLogins::tokenMatches(const Login& login, const std::string& token) {
    // The sizes must agree first, as CRYPTO_memcmp reads token.size() bytes from both texts.
    return token.size() == login.token.size() && !token.empty() &&
           CRYPTO_memcmp(token.data(), login.token.data(), token.size()) == 0;
}

void ApiLogins::prune(Clock::time_point now) {
    for (auto it = logins_.begin(); it != logins_.end();)
        it = it->second.expires <= now ? logins_.erase(it) : std::next(it);
    // All logins last equally long, so the one that expires first is the oldest. A map still
    // holding 4096 live logins loses one here.
    while (logins_.size() >= kMaxLogins) {
        auto oldest = logins_.begin();
        for (auto it = logins_.begin(); it != logins_.end(); ++it)
            if (it->second.expires < oldest->second.expires) oldest = it;
        logins_.erase(oldest);
    }
}
