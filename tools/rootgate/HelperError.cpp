// SPDX-License-Identifier: GPL-2.0-or-later
#include "HelperError.h"

#include <cerrno>
#include <cstring>

// Pairs a message with the exit result to end on; fromErrno() must run before another call changes
// errno.
HelperError::HelperError(int exitCode, const std::string& message) : std::runtime_error(message), exitCode_(exitCode) {}

HelperError HelperError::fromErrno(int exitCode, const std::string& message) {
    return HelperError(exitCode, message + ": " + std::strerror(errno));
}
