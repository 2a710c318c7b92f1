// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

class Config;
class ConfigItem;

// The built-in configuration items with their defaults. Directory and tool
// defaults come from the environment at the moment the configuration is
// created; tools of the system's binary directory are searched for.
class ConfigDefaults {
public:
    // Where a system tool is looked for after the configured directory.
    static const std::vector<std::string>& systemToolDirs();

    // Creates every built-in item and adds it to config. Each Integer item
    // has its range here.
    static void addItems(Config& config);
    // A per-drive setting ("device." + prefix + "." + key) with all four
    // values set to value: a drive number (key "no", 0 to 99, 0 leaves the
    // drive out) or a writing speed (0 to 256, 0 for none).
    static std::unique_ptr<ConfigItem> deviceItem(const std::string& name, int value);
    // Whether a per-drive setting is the drive's number (key "no").
    static bool isDriveNumber(const std::string& name);

    // The value of variable when set, else dir; trailing "/" removed.
    static std::string directoryDefault(const char* variable, const char* dir);
    // d = directoryDefault(variable, dir); the default is d + "/" + tool.
    // With search, the first existing file of d + "/" + tool and
    // searchDirs[i] + "/" + tool is taken instead; none existing keeps
    // d + "/" + tool.
    static std::string toolDefault(const char* variable, const char* dir, const char* tool, bool search,
                                   const std::vector<std::string>& searchDirs = systemToolDirs());
    // True when the first line of versionFile begins with "Linux version 2.6.".
    static bool atapiRawDeviceSupport(const char* versionFile = "/proc/version");

    // path without trailing "/" (a lone "/" stays).
    static std::string trimSlashes(std::string path);
    // directory + "/" + name, without a doubled "/".
    static std::string join(const std::string& directory, const std::string& name);
};
