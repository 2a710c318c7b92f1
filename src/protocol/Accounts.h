// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "core/Mutex.h"

class Config;

// The server's own user accounts: the accounts file of the configuration
// directory, one line "user:hash:e-mail" per account. The hash is a salted
// SHA-512 crypt hash ("$6$" + salt + "$" + digest). Lines of the old form
// hold crypt() of the password with the one salt "jY", the salt itself cut
// off; they are accepted at login and then rewritten in the new form. Every ":"
// (and any line end) inside a field is written as "_". The file has no cache: each operation
// reads it again, so edits by hand take effect at once, and every change is
// written to a temporary file beside it and renamed over it (mode 0600), so
// the file is never left half-written.
//
// One object serves the process (instance(), made on first use); the
// account tools and tests make their own over a configuration of theirs.
// One lock is held around every operation. The object keeps a reference to
// the configuration, which must outlive it.
class Accounts {
public:
    // A line of the accounts file.
    struct Record {
        std::string userId;
        std::string hash;
        std::string eMail;
    };

    explicit Accounts(const Config& config);
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    // The process's accounts, over Config::current(), made on first use.
    static Accounts& instance();

    // The stored hash and e-mail address of userId into the two buffers
    // (each cut to its size); both empty when there is no such account.
    // Throws "Accounts::getByID: size = %d." for a buffer below 20 bytes and
    // "Cannot open %s." when the file cannot be read.
    void getByID(const char* userId, char* hash, int hashSize, char* eMail, int eMailSize);
    // Appends an account. Throws "ID already in use." and "Cannot write to
    // the accounts file.". A missing accounts file is created.
    void add(const std::string& userId, const std::string& hash, const std::string& eMail);
    // Stores a new hash for an existing account, keeping its e-mail address.
    // Throws "Unknown user." when there is none.
    void changePassword(const std::string& userId, const std::string& hash);
    // Removes the account's line (nothing when there is none).
    void remove(const std::string& userId);
    // Checks password against the stored hash and returns the hash now
    // stored (an account of the old form is rewritten in the new one).
    // Throws "Unknown user." or "Invalid password.".
    std::string check(const std::string& userId, const std::string& password);
    // Asks the system's PAM through the root gate ("-pam"); throws "Could
    // not authenticate with PAM" unless the gate ends with 0 and a line of
    // its output says "authenticated". PAM is not asked at all for a name
    // that is no account of the system, nor for root or an account below
    // the user id of item PAMMinUid. The password is never logged.
    void checkPAM(const std::string& userId, const std::string& password);
    // Self-service sign-up: refuses reserved and invalid names, adds the
    // account with a random password and mails the password to eMail; when
    // the mail cannot be sent the account is removed again and
    // "Sending an eMail to <address> failed." is thrown.
    void newAccount(const std::string& userId, const std::string& eMail);

    // A name a user may log in with: one directory name of its own (not
    // empty, no "/", neither "." nor ".."). Throws "invalid user name".
    static void requireLoginName(const std::string& userId);
    // A name a new account may take: a login name that is none of the
    // files and directories below the log and spool directories ("reserved
    // user name") and holds no "-", ":", "/", "\\" or ".." ("invalid user
    // name"; "-" marks the names of anonymous users).
    static void requireNewName(const std::string& userId);
    // A new salted SHA-512 crypt hash. Throws Exception* when none can be made.
    static std::string hash(const std::string& password);
    // The old form: crypt() with the salt "jY", the salt cut off. Throws
    // "crypt failed".
    static std::string legacyHash(const std::string& password);
    // The field as stored: every ":" (and line end) replaced by "_".
    static std::string sanitise(const std::string& field);
    // One line as read with "%[^:]:%[^:]:%[^:\n]": false when it lacks the
    // two leading fields.
    static bool parseLine(const std::string& line, Record& record);
    // The line an account is written as, its fields sanitised.
    static std::string formatLine(const std::string& userId, const std::string& hash, const std::string& eMail);
    // The mail program the new-account mail goes through; empty (the
    // default) means the configured one. For tests.
    static void setMailProgram(const std::string& path);

private:
    // True for an account of the system with a user id other than 0 and of
    // at least PAMMinUid.
    bool mayAskPAM(const std::string& userId) const;
    // The first record of userId, read under the lock held by the caller.
    bool find(const std::string& userId, Record& record) const REQUIRES(lock_);
    std::string readWhole(const char* failure) const REQUIRES(lock_);
    void writeWhole(const std::string& text, const std::string& failure) const REQUIRES(lock_);
    // Replaces the first line of userId (sanitised) by line, or removes it
    // when line is empty; the file is written back in every case.
    void replaceLine(const std::string& userId, const std::string& line) REQUIRES(lock_);
    // The new account's mail; false when it could not be sent (an empty
    // address or one starting with "-" counts as such).
    static bool sendMail(const std::string& address, const std::string& body);

    const Config& config_;
    std::string path_;
    // held for every read and rewrite of the file
    Mutex lock_;
};
