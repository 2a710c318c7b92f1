/*
 * Maps a Host value to a directory: "box:8080" is cut to "box", and a name that is refused or has
 * no directory falls back to httpDir.
 */
#include "web/DocumentRoot.h"

#include "core/File.h"

std::string DocumentRoot::hostDirectoryName(const std::string& host) {
    std::string name = host.substr(0, host.find(':'));
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return "";
    return name;
}

std::string DocumentRoot::forHost(const std::string& httpDir, const std::string& host) {
    std::string name = hostDirectoryName(host);
    if (name.empty()) return httpDir;
    std::string dir = httpDir + "/" + name;
    return File::isDirectory(dir) ? dir : httpDir;
}
