// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class Config;

// The checks a reload makes of the server's environment: that the external
// tools exist, can be read and can run with the rights they need, that
// their versions and features suit the server, and that the configuration
// files and working directories belong to the daemon user. Every failed
// check throws an Exception* whose message names the problem and whose hint
// is a help page ("/config/...") or an HTML fragment with the repair; the
// reload records the first one.
//
// The checks also store what they learn in the configuration: the tool
// versions, the image tool's UTF-8 support, and the configured values of
// gracetime and cdrecordWantsTAO (in force after the reload's last
// activation). Tools run bounded in time (ToolRun), so a hanging tool
// cannot hold up a reload. The object only refers to the configuration,
// which its caller owns; nothing is logged while the configuration lock is
// held.
class ToolChecks {
public:
    // Bits of checkTool's flags.
    static constexpr int kOwnCopy = 1;  // the server's own copy of the tool is required
    static constexpr int kAsRoot = 4;   // the tool must be able to run as root
    // A recorder: it must run as root unless the daemon user belongs to the
    // group that owns the writers' device files.
    static constexpr int kDriveAccess = 8;
    static constexpr const char* kDriveGroup = "cdrom";

    explicit ToolChecks(Config& config) : config_(config) {}

    // ---- the groups a reload runs, in its order ----
    // Existence, readability and root rights of every tool in use.
    void checkTools();
    // The accounts, configuration and password files.
    void checkPermissions();
    // The image tool, the recorder's version and its features.
    void checkImageAndRecorderTools();
    // The versions of the audio tools in use.
    void checkAudioTools();

    // ---- the single checks ----
    void checkTool(const char* tool, int flags);
    // The program at path may run (ProgramTrust); else the error names what
    // (the tool or item) and the path.
    void checkTrusted(const std::string& what, const std::string& path, const std::string& hint);
    // Passes when the daemon runs as root, or when the file belongs to root,
    // is set-user-id and executable by the daemon's group or by others.
    void checkRootTool(const std::string& path);
    // The file is readable and writable by the daemon user (not examined
    // when the daemon runs as root).
    void checkFile(const char* what, const std::string& path);
    // logDir and projectsDir readable and writable, spoolDir owned by the
    // daemon user, everything below them included (not examined when the
    // daemon runs as root).
    void checkDirectory();
    void testMkisofs();
    void checkCdrecord();
    void checkCdrecordFeatures();
    void checkGrowisofs();
    void checkMpg123();
    void checkOgg123();
    void checkSox();

private:
    bool flag(const char* item) const;
    // True when the daemon user is a member of kDriveGroup.
    bool inDriveGroup() const;
    std::string programPath(const char* tool) const;
    void requireReadable(const char* tool, const std::string& path) const;
    // Runs the audio tool with argument; the version its parser finds
    // ("" when no line matches).
    std::string audioVersion(const char* tool, const char* argument,
                             bool (*parser)(const std::string&, std::string*)) const;
    void setConfigured(const char* item, const char* text);

    Config& config_;
};
