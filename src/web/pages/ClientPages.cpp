// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/pages/ClientPages.h"

#include "core/File.h"
#include "core/TextMatch.h"

namespace {

const char* const kNetscapePage = "/Fennecraft/4netscape.html";

}  // namespace

bool ClientPages::markerExists(const std::string& httpDir, const std::string& clientVersion) {
    std::string version = clientVersion;
    if (!version.empty() && version.back() >= 'a' && version.back() <= 'z') version.pop_back();
    std::string marker = httpDir + "/Fennecraft/4pluginRSA/version-" + version;
    if (File::exists(marker)) return true;
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (File::exists(marker + letter)) return true;
    return false;
}

std::string ClientPages::route(const std::string& uri, const std::string& httpDir, const std::string& clientVersion) {
    if (!TextMatch::endsWith(uri, ".html")) return uri;
    std::string result = uri;
    bool netscape = uri == kNetscapePage;
    if (netscape && !File::exists(httpDir + "/Fennecraft/4netscape/swing.jar"))
        result = "/Fennecraft/4netscape/swing.html";
    if (netscape || TextMatch::endsWith(uri, "/4MJR.html") || TextMatch::endsWith(uri, "/4pluginIE.html") ||
        TextMatch::endsWith(uri, "/4pluginRSA.html")) {
        if (!File::exists(httpDir + "/Fennecraft/4pluginRSA/Fennecraft.jar") || !markerExists(httpDir, clientVersion))
            result = "/Fennecraft/4pluginRSA/info.html";
    }
    return result;
}
