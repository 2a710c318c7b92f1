// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// Which page of the client distribution a start page request gets: the
// browser-plugin page falls back to the Swing page when the Swing jar is
// missing, and the plugin start pages fall back to the information page when
// the signed client jar or its version marker is missing. Files are looked
// up below the web directory itself, never below a per-host directory.
class ClientPages {
public:
    // The URI to serve instead of uri (uri itself when nothing is missing).
    // clientVersion loses a trailing lower-case letter before the marker
    // "version-" + version [+ one of a..z] is looked for.
    static std::string route(const std::string& uri, const std::string& httpDir, const std::string& clientVersion);

private:
    static bool markerExists(const std::string& httpDir, const std::string& clientVersion);
};
