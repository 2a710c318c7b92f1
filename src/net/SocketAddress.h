// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <sys/socket.h>

// Socket addresses of either family as the daemon writes and judges them.
// A listening socket of both families sees IPv4 peers as IPv4-mapped IPv6
// addresses (::ffff:127.0.0.1); every text and judgement here takes them as
// the IPv4 address they are. Plain functions over values; nothing is owned.
class SocketAddress {
public:
    // An IPv4-mapped IPv6 address as the IPv4 address; any other unchanged.
    static struct sockaddr_storage unmapped(const struct sockaddr_storage& address);
    // The numeric text of the address ("127.0.0.1", "::1"), "" for another
    // family.
    static std::string text(const struct sockaddr_storage& address);
    // The address text is this machine's own loopback address, 127.0.0.1 or
    // ::1.
    static bool isLocalHost(const std::string& text);
    // The address and port to listen on for text: an IPv4 address, an IPv6
    // address (with or without brackets), or "" for every address of both
    // families (the IPv6 any address, which takes IPv4 as well). False for
    // another text.
    static bool listening(const std::string& text, int port, struct sockaddr_storage& address);
    // The size of the address structure of the address's family.
    static socklen_t length(const struct sockaddr_storage& address);
    // The port of the address, or -1 for another family.
    static int port(const struct sockaddr_storage& address);
};
