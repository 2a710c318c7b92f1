/*
 * Decides which page a browser gets when it asks for one of the client's start pages, by testing
 * which files exist below httpDir. Other URIs come back unchanged, and nothing is kept between
 * calls.
 */
#include "web/ClientPages.h"

#include <sys/stat.h>

namespace {

const char* const kNetscapePage = "/Fennecraft/4netscape.html";

}  // namespace

bool ClientPages::exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool ClientPages::endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool ClientPages::markerExists(const std::string& httpDir, const std::string& clientVersion) {
    std::string version = clientVersion;
    // One trailing lower-case letter is dropped, so that any letter of a version will do: for
    // "1.2b" the markers version-1.2, then version-1.2a to version-1.2z are tried.
    if (!version.empty() && version.back() >= 'a' && version.back() <= 'z') version.pop_back();
    std::string marker = httpDir + "/Fennecraft/4pluginRSA/version-" + version;
    if (exists(marker)) return true;
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (exists(marker + letter)) return true;
    return false;
}

std::string ClientPages::route(const std::string& uri, const std::string& httpDir, const std::string& clientVersion) {
    if (!endsWith(uri, ".html")) return uri;
    std::string result = uri;
    bool netscape = uri == kNetscapePage;
    if (netscape && !exists(httpDir + "/Fennecraft/4netscape/swing.jar")) result = "/Fennecraft/4netscape/swing.html";
    if (netscape || endsWith(uri, "/4MJR.html") || endsWith(uri, "/4pluginIE.html") ||
        endsWith(uri, "/4pluginRSA.html")) {
        // Runs last, so the info page also replaces the swing page chosen above.
        if (!exists(httpDir + "/Fennecraft/4pluginRSA/Fennecraft.jar") || !markerExists(httpDir, clientVersion))
            result = "/Fennecraft/4pluginRSA/info.html";
    }
    return result;
}
