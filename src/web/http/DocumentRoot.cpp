// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/DocumentRoot.h"

#include "core/File.h"

// Chooses the directory for a request's Host value: forHost has hostDirectoryName reduce it to a
// plain name and falls back to httpDir when that gives "" or no such directory exists.
std::string DocumentRoot::hostDirectoryName(const std::string& host) {
    // a bracketed IPv6 address keeps its colons
    std::string name = host.rfind('[', 0) == 0 ? host : host.substr(0, host.find(':'));
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return "";
    return name;
}

std::string DocumentRoot::forHost(const std::string& httpDir, const std::string& host) {
    std::string name = hostDirectoryName(host);
    if (name.empty()) return httpDir;
    std::string dir = httpDir + "/" + name;
    return File::isDirectory(dir) ? dir : httpDir;
}
