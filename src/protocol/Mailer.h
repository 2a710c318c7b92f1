// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// Sends a mail with the system mail program, started directly with an
// argument vector (no shell): program "-s" subject address, the body on
// its standard input. The address is one argument and is refused when it
// is empty or could be read as an option.
class Mailer {
public:
    static constexpr const char* kDefaultProgram = "/usr/bin/mail";
    static constexpr int kTimeoutSeconds = 60;

    // The setting mailPath, or /usr/bin/mail while there is no such setting.
    static std::string programPath();
    // Throws Exception* "invalid mail address <" + address + ">" for a
    // refused address and the process runner's errors; returns the mail
    // program's exit result.
    static int send(const std::string& program, const std::string& address, const std::string& subject,
                    const std::string& body);
    static bool isAcceptedAddress(const std::string& address);
};
