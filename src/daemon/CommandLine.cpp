// SPDX-License-Identifier: GPL-2.0-or-later
#include "daemon/CommandLine.h"

#include <cstdio>
#include <cstring>

namespace {
// sizeof counts the closing zero byte, so the prefix is 10 bytes with 9 characters; hence the "-
// 1" in parse().
constexpr char kConfigPrefix[] = "--config=";
}

CommandLine CommandLine::parse(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Only the first 9 characters are compared and the rest is the file name:
        // "--config=/etc/a" gives "/etc/a", and "--config=" alone gives an empty name.
        if (std::strncmp(arg, kConfigPrefix, sizeof kConfigPrefix - 1) == 0)
            line.configFile = arg + sizeof kConfigPrefix - 1;
        else if (std::strcmp(arg, "--fg") == 0)
            line.foreground = true;
        else if (std::strcmp(arg, "--stdout") == 0)
            line.toStandardOutput = true;
        else
            line.showUsage = true;
    }
    return line;
}

std::string CommandLine::usage(const char* programName) {
    char text[4096];
    // A long program name cuts the text at 4095 characters instead of running past the buffer.
    std::snprintf(text, sizeof text,
                  "%s%s %s\n"
                  "%s %s\n"
                  "Usage: %s [options]\n"
                  "\t--config=FILE\tthe configuration file to use\n"
                  "\t--fg\t\tdo not go to the background\n"
                  "\t--stdout\twrite the log to stdout\n"
                  "\n",
                  "Spindrake", " Pro", SPINDRAKE_VERSION, "Network CD and DVD writing server", "for Linux",
                  programName);
    return text;
}
