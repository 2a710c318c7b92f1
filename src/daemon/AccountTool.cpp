// SPDX-License-Identifier: GPL-2.0-or-later
#include "daemon/AccountTool.h"

#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "core/Exception.h"
#include "core/TextMatch.h"
#include "protocol/Accounts.h"

namespace {

// Turns terminal echo off while it lives, so a typed password is not shown.
class EchoOff {
public:
    // When the input is no terminal, such as a pipe, active_ stays false and the terminal calls
    // below are skipped, so the password is simply read.
    explicit EchoOff(FILE* in) : fd_(fileno(in)) {
        if (fd_ < 0 || !isatty(fd_) || tcgetattr(fd_, &saved_) != 0) return;
        struct termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also throws away input typed but not yet read, so keys hit before the prompt
        // do not end up in the password.
        active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        // Restores only what the constructor really changed; without this the shell would stay
        // without echo after the tool ends.
        if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    bool active() const { return active_; }

private:
    int fd_;
    struct termios saved_ {};
    bool active_ = false;
};

}  // namespace

AccountTool::Role AccountTool::roleOf(const char* programName) {
    if (programName == nullptr) return Role::None;
    // Only the ending counts, so a start by full path such as /usr/bin/KVXpasswd is recognised
    // too.
    if (TextMatch::endsWith(programName, "KVXpasswd")) return Role::ChangePassword;
    if (TextMatch::endsWith(programName, "KVXuseradd")) return Role::AddAccount;
    return Role::None;
}

bool AccountTool::readPassword(FILE* in, std::string& password) {
    char line[20];
    // False means the input ended or failed before any character; a bare Enter is a line and gives
    // an empty password with true.
    if (std::fgets(line, sizeof line, in) == nullptr) return false;
    size_t n = std::strlen(line);
    // For "secret" and Enter n is 7, so index 6, the newline, is overwritten.
    if (n > 0) line[n - 1] = '\0';
    password = line;
    return true;
}

std::string AccountTool::hash(const std::string& password) {
    return Accounts::hash(password);
}

void AccountTool::requireName(Role role, const std::string& userId) {
    // An account the tool adds takes the names the protocol lets a new
    // account take; a password is changed for any name one may log in with.
    if (role == Role::AddAccount)
        Accounts::requireNewName(userId);
    else
        Accounts::requireLoginName(userId);
}

int AccountTool::run(Role role, int argc, const char* const* argv, const Operation& operation, FILE* in, FILE* out) {
    bool help = argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0);
    if (argc < 2 || help) {
        std::fprintf(out, "Usage: %s <userid>\n", argv[0]);
        return help ? 0 : 1;
    }
    const char* user = argv[1];
    try {
        requireName(role, user);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        std::fprintf(out, "%s: %s\n", user, owned->message());
        return 1;
    }
    std::fprintf(out, role == Role::ChangePassword ? "Enter new password for %s: " : "Enter password for %s: ", user);
    // The prompt has no newline, so without the flush it could stay in the buffer while the tool
    // waits for input.
    std::fflush(out);
    std::string password;
    bool read;
    {
        // The inner block ends the echo's absence before any later message or the operation. The
        // user's Enter was not shown, so a newline is printed in its place.
        EchoOff quiet(in);
        read = readPassword(in, password);
        if (quiet.active()) std::fputc('\n', out);
    }
    if (!read) {
        std::fprintf(out, "no password given\n");
        return 1;
    }
    try {
        // The hash is made inside the try, so an Exception* from it is reported like one from the
        // operation.
        operation(user, hash(password));
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        std::fprintf(out, "%s\n", owned->message());
        return 1;
    }
    return 0;
}
