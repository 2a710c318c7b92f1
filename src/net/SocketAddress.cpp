// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/SocketAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

// Converts between socket address structures and text for both IP families. text() first passes
// its address through unmapped(), so an IPv4 peer looks the same whichever kind of socket accepted
// it. listening() goes the other way, from text to a structure ready for bind(), and length()
// gives the size to pass with it.
struct sockaddr_storage SocketAddress::unmapped(const struct sockaddr_storage& address) {
    if (address.ss_family != AF_INET6) return address;
    const auto& in6 = reinterpret_cast<const struct sockaddr_in6&>(address);
    if (!IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) return address;
    struct sockaddr_storage result = {};
    auto& in = reinterpret_cast<struct sockaddr_in&>(result);
    in.sin_family = AF_INET;
    in.sin_port = in6.sin6_port;
    std::memcpy(&in.sin_addr, in6.sin6_addr.s6_addr + 12, sizeof in.sin_addr);
    return result;
}

std::string SocketAddress::text(const struct sockaddr_storage& address) {
    struct sockaddr_storage plain = unmapped(address);
    char text[INET6_ADDRSTRLEN] = "";
    if (plain.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const struct sockaddr_in&>(plain).sin_addr, text, sizeof text);
    else if (plain.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const struct sockaddr_in6&>(plain).sin6_addr, text, sizeof text);
    return text;
}

bool SocketAddress::isLocalHost(const std::string& text) {
    return text == "127.0.0.1" || text == "::1";
}

bool SocketAddress::listening(const std::string& text, int port, struct sockaddr_storage& address) {
    address = {};
    // Both references view the same storage, so the family written last decides how it is read.
    auto& in = reinterpret_cast<struct sockaddr_in&>(address);
    auto& in6 = reinterpret_cast<struct sockaddr_in6&>(address);
    if (!text.empty() && ::inet_pton(AF_INET, text.c_str(), &in.sin_addr) == 1) {
        in.sin_family = AF_INET;
        in.sin_port = htons(static_cast<uint16_t>(port));
        return true;
    }
    std::string bare = text;
    // "[::1]" becomes "::1". A bare "[]" keeps its brackets and fails below, instead of turning
    // into the empty text that means every address.
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(static_cast<uint16_t>(port));
    if (bare.empty()) {
        in6.sin6_addr = in6addr_any;
        return true;
    }
    return ::inet_pton(AF_INET6, bare.c_str(), &in6.sin6_addr) == 1;
}

socklen_t SocketAddress::length(const struct sockaddr_storage& address) {
    return address.ss_family == AF_INET ? sizeof(struct sockaddr_in) : sizeof(struct sockaddr_in6);
}

int SocketAddress::port(const struct sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const struct sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const struct sockaddr_in6&>(address).sin6_port);
    return -1;
}
