// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The directory a request is served from: the web directory, or the
// per-host directory below it named like the request's Host value. Only a
// plain host name selects a directory, so no request can make a directory
// outside the web directory its root.
class DocumentRoot {
public:
    // The host without a ":port" (a bracketed IPv6 address whole), when it
    // is a plain name (not empty, no "/", not "." or ".."); otherwise "".
    static std::string hostDirectoryName(const std::string& host);
    // httpDir + "/" + host when that directory exists and the host is a
    // plain name, else httpDir.
    static std::string forHost(const std::string& httpDir, const std::string& host);
};
