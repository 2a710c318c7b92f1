// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// First steps of a privileged helper program, before it reads anything else
// of its caller's: descriptors 0 to 2 are made valid, the umask is fixed and
// the whole environment is dropped (whatever the helper or a PAM module
// starts sees a fixed PATH and nothing else).
//
// The environment variable SPINDRAKE_TEST_ROOT names a temporary directory
// that stands for "/" of the system files the helpers read (the kernel's
// files, the PAM service directory, the helpers' configuration file). It is
// honoured only in an unprivileged run: real user not root, effective ids
// equal to the real ones, no secure-execution mode (setuid, setgid or file
// capabilities). Such a run has no rights beyond its caller's, so the
// variable cannot widen anything. Set in a privileged run it is refused,
// never silently ignored, so a test cannot act on the real system by mistake.
class HelperStart {
public:
    static constexpr const char* kTestRootVariable = "SPINDRAKE_TEST_ROOT";

    // Returns the test root ("" for the real system). Throws HelperError
    // (kRefused) for a test root in a privileged run or a test root that is
    // not an absolute path of a directory.
    static std::string secure();

    // True when the program runs with rights its real user does not have.
    static bool privileged();

private:
    static void openStandardDescriptors();
    static std::string checkedTestRoot(const std::string& value);
};
