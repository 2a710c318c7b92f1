// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/RequestOrigin.h"

#include <cctype>
#include <strings.h>

namespace {

const char* const kSchemeEnd = "://";

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool isAddressCharacter(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

// The port's value, or -1 for no port number from 1 to 65535.
long portOf(const std::string& digits) {
    if (digits.empty() || digits.size() > 5) return -1;
    long port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535 ? port : -1;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool RequestOrigin::fromThisSite(const std::string& origin, const std::string& referer, const std::string& host,
                                 bool tls) {
    const std::string& named = !origin.empty() ? origin : referer;
    if (named.empty()) return true;
    std::string site = siteOf(named);
    return !site.empty() && site == hostSite(host, tls);
}

std::string RequestOrigin::siteOf(const std::string& url) {
    size_t schemeEnd = url.find(kSchemeEnd);
    if (schemeEnd == std::string::npos) return "";
    std::string scheme = url.substr(0, schemeEnd);
    bool tls = strcasecmp(scheme.c_str(), "https") == 0;
    if (!tls && strcasecmp(scheme.c_str(), "http") != 0) return "";
    size_t start = schemeEnd + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return hostSite(authority, tls);
}

std::string RequestOrigin::hostSite(const std::string& host, bool tls) {
    size_t nameEnd;
    if (!host.empty() && host[0] == '[') {
        nameEnd = host.find(']');
        if (nameEnd == std::string::npos || nameEnd == 1) return "";
        for (size_t i = 1; i < nameEnd; ++i)
            if (!isAddressCharacter(host[i])) return "";
        ++nameEnd;
    } else {
        nameEnd = 0;
        while (nameEnd < host.size() && isNameCharacter(host[nameEnd])) ++nameEnd;
        if (nameEnd == 0) return "";
    }
    long port = tls ? 443 : 80;
    if (nameEnd < host.size()) {
        if (host[nameEnd] != ':') return "";
        port = portOf(host.substr(nameEnd + 1));
        if (port < 0) return "";
    }
    return lower(host.substr(0, nameEnd)) + ":" + std::to_string(port);
}
