// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <stdexcept>
#include <string>

// A failure of a privileged helper program: the message line it prints and
// the exit result it ends with. Thrown by value and caught by reference at
// the program's entry, which prints the message and exits.
class HelperError : public std::runtime_error {
public:
    // Exit results shared by the helper programs.
    static constexpr int kFailed = 1;     // the requested operation failed
    static constexpr int kUsage = 2;      // arguments not understood
    static constexpr int kRefused = 3;    // caller or setting not allowed
    static constexpr int kCancelled = 4;  // the cancel marker appeared

    HelperError(int exitCode, const std::string& message);

    int exitCode() const { return exitCode_; }

    // message + ": " + the system's text for errno.
    static HelperError fromErrno(int exitCode, const std::string& message);

private:
    int exitCode_;
};
