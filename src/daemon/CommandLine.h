// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// What the daemon's command line asks for. Arguments are examined in order;
// a later "--config=" replaces an earlier one, and anything unknown asks for
// the usage text.
struct CommandLine {
    std::string configFile;
    bool foreground = false;
    bool toStandardOutput = false;
    bool showUsage = false;

    static CommandLine parse(int argc, const char* const* argv);
    // The usage text, exactly as printed.
    static std::string usage(const char* programName);
};
