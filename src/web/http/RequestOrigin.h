// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// Whether a request that changes state comes from this server's own pages.
// A browser names the site of the page behind a post in its Origin header
// (and the page itself in Referer); that site's host and port must be the
// ones the request was sent to, its Host header. A page of another site, a
// sandboxed page (Origin "null") or a request that names a site but no Host
// is refused. A request that names no site at all comes from a tool (the
// client, curl, a script), not from a page of another site: browsers send
// Origin with every cross-site post, so it passes. Plain functions over the
// header texts.
class RequestOrigin {
public:
    // origin, referer, host: the header values as sent, "" when absent;
    // tls: the request came over TLS (the default port is then 443, else
    // 80).
    static bool fromThisSite(const std::string& origin, const std::string& referer, const std::string& host,
                             bool tls);
    // "host:port" of an absolute http or https URL: the host in lower case,
    // the scheme's default port when none is given; "" for anything else
    // ("null", another scheme, a user part, a malformed host or port).
    static std::string siteOf(const std::string& url);
    // "host:port" of a Host value in the same form; "" when malformed.
    static std::string hostSite(const std::string& host, bool tls);
};
