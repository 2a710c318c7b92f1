// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// The DVD writer's command line: "-Z DEVICE[=SOURCE]" (new disc) or
// "-M DEVICE" (add a session), its own options (-dry-run, -overburn,
// -speed=N, -use-the-force-luke[=...], -dvd-compat) and everything else,
// which goes to the image tool. parse() throws Exception* for a command line
// it cannot use.
class GrowisofsArgs {
public:
    bool merge = false;  // -M
    std::string device;
    std::string source;  // after "=": an image, a drive or /dev/zero
    bool hasSource = false;
    bool dryRun = false;
    bool overburn = false;
    bool dvdCompat = false;
    int speed = -1;
    std::vector<std::string> forceOptions;
    std::vector<std::string> imageArgs;

    void parse(const std::vector<std::string>& arguments);
    bool forced(const char* option) const;

private:
    void target(bool merge, const std::string& text);
    void force(const std::string& list);
};
