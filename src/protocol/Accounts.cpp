// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/Accounts.h"

#include <algorithm>
#include <cerrno>
#include <crypt.h>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/Config.h"
#include "config/ConfigPassword.h"
#include "core/Exception.h"
#include "core/FileText.h"
#include "core/Log.h"
#include "core/LogText.h"
#include "core/MutexLock.h"
#include "core/Process.h"
#include "core/UniqueFd.h"
#include "protocol/Mailer.h"
#include "protocol/NameCheck.h"

namespace {

// The salt every account shared in the old form of the file.
constexpr const char* kLegacySalt = "jY";
constexpr int kMinBufferSize = 20;
constexpr int kPamLineTimeoutSeconds = 30;

// Names of directories and files below the log and spool directories.
const char* const kReservedNames[] = {"CDinfos", "archive",  "bin",  "config",   "connects", "lineStr",
                                      "log",     "projects", "root", "sessions", "vlog"};
// These are refused anywhere in a name, so "a-b" is invalid as well as "-a".
const char* const kInvalidParts[] = {"-", ":", "/", "\\", ".."};

// A mail program of the tests' own; empty: the configured one.
Mutex mailProgramLock;
std::string mailProgram GUARDED_BY(mailProgramLock);

// Copies at most size - 1 bytes and adds the terminator: a text of 30 bytes in a buffer of 20
// becomes 19 bytes and a NUL. The size must be at least 1, which getByID ensures with its minimum
// of 20.
void copyCut(const std::string& text, char* buffer, int size) {
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Writes all of data to the child's standard input, serving nothing else:
// the gate reads its two lines before it answers.
bool writeAll(Process& process, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = process.writeStdin(data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The pipe is full for now; waiting avoids spinning until the child has read some of
            // it.
            process.waitForIo();
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

Accounts::Accounts(const Config& config) : config_(config), path_(config.accountsFile().str()) {}

Accounts& Accounts::instance() {
    static std::once_flag once;
    static Accounts* theAccounts = nullptr;
    std::call_once(once, [] { theAccounts = new Accounts(Config::current()); });
    return *theAccounts;
}

// ------------------------------------------------------------ file format

std::string Accounts::sanitise(const std::string& field) {
    // A line end inside a field would start another account's line.
    std::string stored = field;
    // The replacement is one character for one: "a:b" is stored as "a_b".
    for (char& c : stored)
        if (c == ':' || c == '\n' || c == '\r') c = '_';
    return stored;
}

std::string Accounts::formatLine(const std::string& userId, const std::string& hash, const std::string& eMail) {
    return sanitise(userId) + ":" + sanitise(hash) + ":" + sanitise(eMail) + "\n";
}

// Fills record only when the line is accepted. "bob:H" gives the hash "H" and an empty address,
// "bob:H:m:x" gives the address "m", and "bob", ":H" and "bob::m" are refused.
bool Accounts::parseLine(const std::string& line, Record& record) {
    // A first or second field must hold at least one character; the third
    // may be empty and ends at ":" or the line end.
    size_t end = line.find('\n');
    std::string text = line.substr(0, end);
    size_t first = text.find(':');
    if (first == std::string::npos || first == 0) return false;
    size_t second = text.find(':', first + 1);
    std::string hash = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (hash.empty()) return false;
    record.userId = text.substr(0, first);
    record.hash = hash;
    record.eMail.clear();
    if (second != std::string::npos) {
        size_t third = text.find(':', second + 1);
        record.eMail = text.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    }
    return true;
}

// The failure text is a format with one %s, which receives the path.
std::string Accounts::readWhole(const char* failure) const {
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw new Exception(failure, path_.c_str());
    std::string text;
    char block[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw new Exception(failure, path_.c_str());
        if (n == 0) break;
        text.append(block, static_cast<size_t>(n));
    }
    return text;
}

void Accounts::writeWhole(const std::string& text, const std::string& failure) const {
    // An account tool run by root leaves the file to the owner the daemon
    // reads it as: that of the old file, or of the configuration directory.
    std::string dir = path_.substr(0, path_.rfind('/') + 1);
    struct stat owner;
    if (::stat(path_.c_str(), &owner) != 0 && ::stat(dir.empty() ? "." : dir.c_str(), &owner) != 0) {
        owner.st_uid = ::geteuid();
        owner.st_gid = ::getegid();
    }
    if (!FileText::replace(path_, text, 0600, owner.st_uid, owner.st_gid)) throw new Exception("%s", failure.c_str());
}

bool Accounts::find(const std::string& userId, Record& record) const {
    std::string text = readWhole("Cannot open %s.");
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (parseLine(line, record) && record.userId == userId) return true;
    }
    // parseLine has filled record from each well-formed line passed on the way, so without this a
    // miss would hand back another account's data. getByID relies on the empty record.
    record = Record();
    return false;
}

void Accounts::replaceLine(const std::string& userId, const std::string& line) {
    std::string text = readWhole("Cannot open %s");
    // The ":" belongs to the key, so "bob" does not match the line of "bobby".
    std::string key = sanitise(userId) + ":";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(pos, key.size(), key) == 0) {
            // The old line goes together with its newline, so the new one must bring its own, as
            // formatLine does. In "ann:H1:\nbob:H2:x\n" the line of bob starts at 8 and next is
            // 17, so 9 bytes are replaced; an empty line removes them entirely.
            text.replace(pos, next - pos, line);
            break;
        }
        pos = next;
    }
    writeWhole(text, "Cannot write " + path_);
}

// ------------------------------------------------------------ operations

void Accounts::getByID(const char* userId, char* hash, int hashSize, char* eMail, int eMailSize) {
    if (hashSize < kMinBufferSize) throw new Exception("Accounts::getByID: size = %d.", hashSize);
    if (eMailSize < kMinBufferSize) throw new Exception("Accounts::getByID: size = %d.", eMailSize);
    MutexLock guard(lock_);
    Record record;
    find(userId != nullptr ? userId : "", record);
    copyCut(record.hash, hash, hashSize);
    copyCut(record.eMail, eMail, eMailSize);
}

void Accounts::add(const std::string& userId, const std::string& hash, const std::string& eMail) {
    MutexLock guard(lock_);
    std::string text;
    struct stat st;
    // The first account of an installation creates the file.
    if (::stat(path_.c_str(), &st) == 0 || errno != ENOENT) {
        Record record;
        // The id as it would be stored: "a:b" and "a_b" are the same account.
        if (find(sanitise(userId), record)) throw new Exception("ID already in use.");
        text = readWhole("Cannot open %s.");
    }
    if (!text.empty() && text.back() != '\n') text += '\n';
    writeWhole(text + formatLine(userId, hash, eMail), "Cannot write to the accounts file.");
}

void Accounts::changePassword(const std::string& userId, const std::string& hash) {
    MutexLock guard(lock_);
    Record record;
    if (!find(userId, record)) throw new Exception("Unknown user.");
    replaceLine(userId, formatLine(userId, hash, record.eMail));
}

void Accounts::remove(const std::string& userId) {
    MutexLock guard(lock_);
    replaceLine(userId, "");
}

std::string Accounts::check(const std::string& userId, const std::string& password) {
    MutexLock guard(lock_);
    Record record;
    if (!find(userId, record)) throw new Exception("Unknown user.");
    if (ConfigPassword::isHashed(record.hash)) {
        if (!ConfigPassword::verify(password, record.hash)) throw new Exception("Invalid password.");
        return record.hash;
    }
    if (record.hash.empty() || record.hash != legacyHash(password)) throw new Exception("Invalid password.");
    // An account of the old form: the login proved the password, which now
    // gets a salted hash of its own in the same line.
    std::string fresh = hash(password);
    replaceLine(userId, formatLine(userId, fresh, record.eMail));
    log(2, ("Accounts: the password of " + userId + " is now kept as a salted hash").c_str());
    return fresh;
}

void Accounts::checkPAM(const std::string& userId, const std::string& password) {
    debug("PAM4Spindrake", ("<" + userId + ">").c_str());
    // The gate reads one line each: a line end would shift the two.
    if (userId.find_first_of("\r\n") != std::string::npos || password.find_first_of("\r\n") != std::string::npos)
        throw new Exception("Could not authenticate with PAM");
    if (!mayAskPAM(userId)) {
        log(3, "Accounts::checkPAM: <" + LogText::printable(userId) + "> is no account of user id " +
                   std::to_string(config_.getActiveInt("PAMMinUid")) + " or more; PAM is not asked");
        throw new Exception("Could not authenticate with PAM");
    }
    std::string gate = config_.copyActiveValue("rootGatePath");
    Process process(gate.c_str());
    process.addPlainArg("-pam");
    bool authenticated = false;
    int result = -1;
    try {
        process.start(nullptr, false);
        bool sent = writeAll(process, userId + "\n" + password + "\n");
        process.closeStdin();
        if (sent) {
            while (const char* line = process.readLine(kPamLineTimeoutSeconds)) {
                log(3, line);
                if (std::strstr(line, "authenticated") != nullptr) authenticated = true;
            }
        }
        result = process.getResult();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        log(3, String::tmp()->append("Accounts::checkPAM: ")->append(e->getMessage()));
        // A gate that hangs runs as root: it ends on the cancel marker.
        process.kill();
    }
    if (result != 0 || !authenticated) throw new Exception("Could not authenticate with PAM");
}

bool Accounts::mayAskPAM(const std::string& userId) const {
    long least = std::max(1, config_.getActiveInt("PAMMinUid"));
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(userId.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    return found->pw_uid != 0 && static_cast<long>(found->pw_uid) >= least;
}

void Accounts::requireLoginName(const std::string& userId) {
    // the name becomes a directory of the logs and the projects
    if (!NameCheck::isOwnComponent(userId)) throw new Exception("invalid user name");
}

void Accounts::requireNewName(const std::string& userId) {
    for (const char* name : kReservedNames)
        if (userId == name) throw new Exception("reserved user name");
    if (userId.find(".log") != std::string::npos || userId.find(".vlog") != std::string::npos)
        throw new Exception("reserved user name");
    for (const char* part : kInvalidParts)
        if (userId.find(part) != std::string::npos) throw new Exception("invalid user name");
    requireLoginName(userId);
}

void Accounts::newAccount(const std::string& userId, const std::string& eMail) {
    if (config_.getActiveBoolean("managedAccounts")) throw new Exception("Ask the admin for an account!");
    requireNewName(userId);
    std::string password = ConfigPassword::generate();
    add(userId, hash(password), eMail);
    if (!sendMail(eMail, "User: " + userId + ", Password: " + password + "\n")) {
        remove(userId);
        throw new Exception("Sending an eMail to %s failed.", eMail.c_str());
    }
}

// ------------------------------------------------------------ helpers

std::string Accounts::hash(const std::string& password) {
    return ConfigPassword::hash(password);
}

std::string Accounts::legacyHash(const std::string& password) {
    // crypt_data takes many kilobytes, so it is put on the heap and not on the thread's stack.
    auto data = std::make_unique<crypt_data>();
    const char* hashed = crypt_r(password.c_str(), kLegacySalt, data.get());
    // A traditional crypt result is the 2 salt characters and 11 more, of which the 11 are kept. A
    // result starting with "*" is the library's sign of failure. The text must be copied here
    // because hashed points into data, which is wiped next.
    std::string result = hashed != nullptr && std::strlen(hashed) > 2 && hashed[0] != '*' ? hashed + 2 : "";
    // The work area held values derived from the password; explicit_bzero is a wipe that the
    // compiler may not drop.
    explicit_bzero(data.get(), sizeof(crypt_data));
    if (result.empty()) throw new Exception("crypt failed");
    return result;
}

bool Accounts::sendMail(const std::string& address, const std::string& body) {
    std::string program;
    {
        MutexLock guard(mailProgramLock);
        program = mailProgram.empty() ? Mailer::programPath() : mailProgram;
    }
    try {
        return Mailer::send(program, address, "Marrowlight Account", body) == 0;
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        log(3, String::tmp()->append("Accounts::newAccount: ")->append(e->getMessage()));
        return false;
    }
}

void Accounts::setMailProgram(const std::string& path) {
    MutexLock guard(mailProgramLock);
    mailProgram = path;
}
