// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/ConfigPassword.h"

#include <cerrno>
#include <crypt.h>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/random.h>
#include <unistd.h>

#include "core/Exception.h"
#include "core/FileText.h"

namespace {

constexpr const char* kHashPrefix = "$6$";
constexpr int kSaltLength = 16;
// 64 characters: a random byte modulo 64 picks one without bias.
constexpr const char* kSaltAlphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// crypt_r's work area; large, so it lives on the heap, and it is wiped
// because it held the password.
struct CryptArea {
    CryptArea() : data(new crypt_data()) {}
    ~CryptArea() { explicit_bzero(data.get(), sizeof(crypt_data)); }
    std::unique_ptr<crypt_data> data;
};

bool readUrandom(unsigned char* buffer, size_t length) {
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = FileText::readUpTo(fd, reinterpret_cast<char*>(buffer), length);
    ::close(fd);
    return done == length;
}

}  // namespace

void ConfigPassword::randomBytes(unsigned char* buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::getrandom(buffer + done, length - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done == length) return;
    // The fallback fills the buffer from its start again, so bytes already obtained from getrandom
    // are overwritten.
    if (!readUrandom(buffer, length)) throw new Exception("Cannot get random bytes for the configuration password");
}

std::string ConfigPassword::newSalt() {
    unsigned char bytes[kSaltLength];
    randomBytes(bytes, sizeof bytes);
    std::string salt(kHashPrefix);
    for (unsigned char b : bytes) salt += kSaltAlphabet[b % 64];
    // The result is 20 characters long: the 3 of the prefix, 16 random ones and the closing "$".
    return salt + "$";
}

std::string ConfigPassword::hash(const std::string& password) {
    CryptArea area;
    const char* result = crypt_r(password.c_str(), newSalt().c_str(), area.data.get());
    // Depending on the library, crypt_r reports failure by null or by a short text starting with
    // "*". The prefix test catches the second form, which would otherwise be stored as a hash.
    if (result == nullptr || std::strncmp(result, kHashPrefix, 3) != 0)
        throw new Exception("Cannot hash the configuration password");
    // result points into area, but the returned string is built before area is destroyed and
    // wiped.
    return result;
}

bool ConfigPassword::isHashed(const std::string& stored) {
    return stored.compare(0, 3, kHashPrefix) == 0;
}

bool ConfigPassword::isUnset(const std::string& stored) {
    return stored.empty() || stored == kPlaceholder;
}

bool ConfigPassword::verify(const std::string& candidate, const std::string& stored) {
    // This test must come first. The placeholder is not in hashed form, so the clear-text
    // comparison below would accept the placeholder word itself as a password.
    if (isUnset(stored)) return false;
    if (!isHashed(stored)) return equalInConstantTime(candidate, stored);
    CryptArea area;
    // The stored line serves as the setting: crypt_r takes the salt from it, so the right password
    // reproduces the whole line.
    const char* result = crypt_r(candidate.c_str(), stored.c_str(), area.data.get());
    return result != nullptr && equalInConstantTime(result, stored);
}

void ConfigPassword::checkNew(const std::string& password) {
    if (password.size() < kMinNewLength)
        throw new Exception("A new password needs at least %zu characters", kMinNewLength);
}

std::string ConfigPassword::generate() {
    std::string password;
    while (static_cast<int>(password.size()) < kGeneratedLength) {
        unsigned char bytes[16];
        randomBytes(bytes, sizeof bytes);
        for (unsigned char b : bytes) {
            // 234 = 9 * 26: larger bytes are dropped so that every letter is
            // equally likely.
            if (b >= 234 || static_cast<int>(password.size()) == kGeneratedLength) continue;
            // Byte 27 gives remainder 1 and so "B". Dropped bytes can leave a round short, and the
            // outer loop then draws another 16.
            password += static_cast<char>('A' + b % 26);
        }
        explicit_bzero(bytes, sizeof bytes);
    }
    return password;
}

// Differences are collected with OR instead of returning at the first one, so the time does not
// tell how many leading characters match. Unequal lengths set diff at once, and the loop then
// covers the shorter length.
bool ConfigPassword::equalInConstantTime(const std::string& a, const std::string& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
