// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class GateSettings;
struct pam_message;
struct pam_response;

// "-pam": reads a user line and a password line from the standard input and
// asks the system's PAM (service of the settings) whether they may log in:
// authentication and account checks must both pass. The password stays in
// a buffer that is wiped afterwards and is never printed. Texts of PAM
// modules are not passed on: the daemon takes any output line containing
// "authenticated" as part of a success, so only the success line has it.
class PamLogin {
public:
    explicit PamLogin(const GateSettings& settings);

    // Returns the success line; throws HelperError (kFailed "PAM: login
    // refused ...", kUsage for missing or bad input).
    std::string authenticate(int inputFd) const;

private:
    struct Credentials {
        const char* user;
        const char* password;
    };

    int check(const Credentials& credentials) const;
    static void checkUserName(const char* user, size_t length);
    static std::string refusal(const std::string& reason);
    static int converse(int count, const pam_message** messages, pam_response** responses, void* data);

    const GateSettings& settings_;
};
