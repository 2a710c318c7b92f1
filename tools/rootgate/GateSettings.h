// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <sys/types.h>

// The settings of the privileged helper programs: the daemon user, who
// alone (besides root) may run them, and the PAM service of logins.
//
// Compiled-in defaults (SPINDRAKE_DAEMON_USER, SPINDRAKE_PAM_SERVICE) may be
// replaced by the file SPINDRAKE_HELPER_CONFIG with lines "key = value"
// ("#" starts a comment). The file is trusted only when it is a regular file
// (not a link) owned by root and writable by nobody else; a file that fails
// this, or holds an unknown key or a bad value, refuses the run. A missing
// file leaves the defaults.
//
// With a test root (see HelperStart) every system path lies below it and the
// file must belong to the real user instead of root.
class GateSettings {
public:
    static GateSettings load(const std::string& testRoot);
    // The defaults replaced by the lines of text, without a test root.
    static GateSettings fromText(const std::string& text, const std::string& source);

    // Reads the lines of a configuration file; throws HelperError (kRefused)
    // naming source and line for anything not understood.
    void parse(const std::string& text, const std::string& source);

    bool testMode() const { return !testRoot_.empty(); }
    // A system path, below the test root in test mode.
    std::string systemPath(const std::string& path) const { return testRoot_ + path; }
    // The PAM service directory: "" for the system's own.
    std::string pamConfDir() const;

    const std::string& daemonUser() const { return daemonUser_; }
    const std::string& pamService() const { return pamService_; }

private:
    explicit GateSettings(std::string testRoot);
    void readFile(const std::string& path);
    static bool validName(const std::string& name, size_t maxLength);

    std::string testRoot_;
    std::string daemonUser_;
    std::string pamService_;
};
