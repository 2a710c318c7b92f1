// SPDX-License-Identifier: GPL-2.0-or-later
#include "ToolSelector.h"

#include <csignal>

#include "CdrdaoTool.h"
#include "CdrecordTool.h"
#include "DvdFormatTool.h"
#include "GrowisofsTool.h"
#include "MediaInfoTool.h"
#include "ReadcdTool.h"
#include "VdriveCommand.h"
#include "drive/Output.h"

namespace {

bool stripPrefix(std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    name.erase(0, prefix.size());
    return true;
}

bool stripSuffix(std::string& name, const std::string& suffix) {
    // The <= keeps a name that is nothing but the suffix from being stripped to an empty text.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    name.erase(name.size() - suffix.size());
    return true;
}

}  // namespace

std::string ToolSelector::toolName(const std::string& programPath) {
    std::string name = programPath.substr(programPath.rfind('/') == std::string::npos ? 0 : programPath.rfind('/') + 1);
    if (name == VdriveCommand::kName) return name;
    // The suffix is tried only when the prefix is absent: "/usr/bin/cdrdao-dummy" gives "cdrdao",
    // but "sim-cdrdao-dummy" leaves "cdrdao-dummy", which is unknown. A plain "cdrdao" is accepted
    // as it is.
    if (!stripPrefix(name, "sim-")) stripSuffix(name, "-dummy");
    static const char* const tools[] = {"cdrecord",      "cdrdao",           "growisofs",
                                        "dvd+rw-format", "dvd+rw-mediainfo", "readcd"};
    // A new tool needs an entry in this table as well as a branch in run().
    for (const char* tool : tools) {
        if (name == tool) return name;
    }
    return std::string();
}

int ToolSelector::run(const std::string& programPath, const std::vector<std::string>& arguments) {
    // A reader that goes away ends a tool at its next write, as with the real tools.
    std::signal(SIGPIPE, SIG_DFL);
    Output out(1), err(2);
    std::string tool = toolName(programPath);
    if (tool == "cdrecord") return CdrecordTool(out, err).run(arguments);
    if (tool == "cdrdao") return CdrdaoTool(out, err).run(arguments);
    if (tool == "growisofs") return GrowisofsTool(out, err).run(arguments);
    if (tool == "dvd+rw-format") return DvdFormatTool(out, err).run(arguments);
    if (tool == "dvd+rw-mediainfo") return MediaInfoTool(out, err).run(arguments);
    if (tool == "readcd") return ReadcdTool(out, err).run(arguments);
    if (tool == VdriveCommand::kName) return VdriveCommand(out, err).run(arguments);
    err.line(
        "%s: unknown tool name; start this program as %s, cdrecord-dummy, sim-cdrecord, cdrdao-dummy, "
        "sim-cdrdao, growisofs-dummy, sim-growisofs, dvd+rw-format-dummy, sim-dvd+rw-format, "
        "sim-dvd+rw-mediainfo or sim-readcd",
        programPath.c_str(), VdriveCommand::kName);
    return 2;
}
