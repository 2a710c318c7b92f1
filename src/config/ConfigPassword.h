// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string>

// The configuration password, as kept in the file "password" of the
// configuration directory. The file holds one line: a salted SHA-512 crypt
// hash ("$6$" + salt + "$" + digest), never the password itself. A file from
// an older installation may still hold the password in clear; it is accepted
// and replaced by its hash when it is written next. The placeholder word
// (or a missing file) means that no password has been set, and then no
// candidate is ever accepted.
class ConfigPassword {
public:
    static constexpr const char* kPlaceholder = "nopasswd";
    // Generated passwords (the configuration's first one, a new account's)
    // have this many letters; a password a person sets, at least
    // kMinNewLength characters.
    static constexpr int kGeneratedLength = 16;
    static constexpr size_t kMinNewLength = 10;

    // A new salted hash of password. Throws Exception* when no random salt
    // or no hash can be made.
    static std::string hash(const std::string& password);
    // True when candidate is the password that stored (a line of the
    // password file, hashed or in clear) stands for. The placeholder and an
    // empty line match nothing.
    static bool verify(const std::string& candidate, const std::string& stored);
    // True for a line in the hashed form.
    static bool isHashed(const std::string& stored);
    // True when stored means "no password set".
    static bool isUnset(const std::string& stored);
    // kGeneratedLength letters "A" to "Z" from the system's cryptographic
    // random source.
    static std::string generate();
    // Throws Exception* "A new password needs at least 10 characters" for a
    // shorter one.
    static void checkNew(const std::string& password);
    // Fills buffer from getrandom, or /dev/urandom where that is missing.
    // Throws Exception* when neither gives bytes.
    static void randomBytes(unsigned char* buffer, size_t length);

private:
    static std::string newSalt();
    static bool equalInConstantTime(const std::string& a, const std::string& b);
};
