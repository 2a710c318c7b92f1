// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

// The local user at the other end of a TCP connection over the loopback:
// the kernel's socket diagnostics (NETLINK_SOCK_DIAG) tell the owner of the
// peer's socket, looked up by its address and port pair. Holds nothing; a
// netlink socket is opened for each question.
class SocketOwner {
public:
    // The uid owning the peer socket of the connected TCP socket fd; false
    // when the kernel does not know it (a remote peer, no diagnostics).
    static bool peerUid(int fd, uid_t& uid);
    // The uid owning the TCP socket bound to source and connected to
    // destination (both of one family, AF_INET or AF_INET6).
    static bool uidOf(const struct sockaddr_storage& source, const struct sockaddr_storage& destination, uid_t& uid);
};
