// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/SocketOwner.h"

#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "core/UniqueFd.h"
#include "net/SocketAddress.h"

namespace {

// The address and port of an endpoint in the diagnostics' form.
bool endpoint(const struct sockaddr_storage& address, __be32 (&ip)[4], __be16& port) {
    // An IPv4 address fills only ip[0]. The other words must be zero, because uidOf() compares all
    // 16 bytes with the kernel's answer.
    std::memset(ip, 0, sizeof ip);
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const struct sockaddr_in&>(address);
        std::memcpy(ip, &in.sin_addr, sizeof in.sin_addr);
        // Copied without ntohs: the diagnostics use network byte order as well.
        port = in.sin_port;
        return true;
    }
    if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const struct sockaddr_in6&>(address);
        std::memcpy(ip, &in6.sin6_addr, sizeof in6.sin6_addr);
        port = in6.sin6_port;
        return true;
    }
    return false;
}

// Netlink expects the header directly followed by its payload, so both are sent as one block,
// whose size is also nlmsg_len.
struct Request {
    struct nlmsghdr header;
    struct inet_diag_req_v2 diag;
};

}  // namespace

// Finds the user who owns the other end of a connection, which works only when that end is a
// socket the local kernel knows. For a client on port 40000 connected to our port 5000, the lookup
// is for the socket with source 40000 and destination 5000, the reverse of how fd itself is
// listed. uid is written only when true is returned.
bool SocketOwner::peerUid(int fd, uid_t& uid) {
    struct sockaddr_storage local = {}, peer = {};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<struct sockaddr*>(&local), &localLength) != 0 ||
        ::getpeername(fd, reinterpret_cast<struct sockaddr*>(&peer), &peerLength) != 0)
        return false;
    // The peer's socket runs from the peer's address to ours; an IPv4 peer
    // of a socket of both families has its socket among the IPv4 ones.
    return uidOf(SocketAddress::unmapped(peer), SocketAddress::unmapped(local), uid);
}

bool SocketOwner::uidOf(const struct sockaddr_storage& source, const struct sockaddr_storage& destination, uid_t& uid) {
    // The request has a single family field for both endpoints, so a mixed pair cannot be asked
    // for.
    if (source.ss_family != destination.ss_family) return false;
    Request request = {};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without NLM_F_DUMP this asks for one socket by its addresses and ports, not for a list of
    // all.
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.diag.sdiag_family = static_cast<__u8>(source.ss_family);
    request.diag.sdiag_protocol = IPPROTO_TCP;
    // One bit per TCP state, all set, so the state of the peer's socket does not matter.
    request.diag.idiag_states = ~0U;
    // The cookie would identify one known socket; this value tells the kernel not to compare it.
    request.diag.id.idiag_cookie[0] = request.diag.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (!endpoint(source, request.diag.id.idiag_src, request.diag.id.idiag_sport) ||
        !endpoint(destination, request.diag.id.idiag_dst, request.diag.id.idiag_dport))
        return false;

    UniqueFd netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!netlink.valid()) return false;
    // nl_pid stays 0, which addresses the kernel itself.
    struct sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.get(), &request, sizeof request, 0, reinterpret_cast<struct sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof request))
        return false;
    alignas(struct nlmsghdr) char answer[8192];
    ssize_t length = ::recv(netlink.get(), answer, sizeof answer, 0);
    if (length <= 0) return false;
    auto* header = reinterpret_cast<struct nlmsghdr*>(answer);
    int left = static_cast<int>(length);
    // clang finds a signed/unsigned comparison inside the kernel's NLMSG_OK
    // macro (nlmsg_len against the int count left); only that line is exempt.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wsign-compare"
#endif
    for (; NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
#ifdef __clang__
#pragma clang diagnostic pop
#endif
        // An error answer, such as the one for no matching socket, has another type and ends the
        // search. The length is tested before the payload is read as an inet_diag_msg.
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(struct inet_diag_msg)))
            return false;
        auto* message = static_cast<const struct inet_diag_msg*>(NLMSG_DATA(header));
        // The answer has to repeat the addresses and ports asked for. An entry for another socket,
        // such as a listener on the same port, which has no peer, is passed over so that its owner
        // is not taken for the peer's.
        if (message->id.idiag_sport != request.diag.id.idiag_sport ||
            message->id.idiag_dport != request.diag.id.idiag_dport ||
            std::memcmp(message->id.idiag_src, request.diag.id.idiag_src, sizeof message->id.idiag_src) != 0 ||
            std::memcmp(message->id.idiag_dst, request.diag.id.idiag_dst, sizeof message->id.idiag_dst) != 0)
            continue;
        uid = static_cast<uid_t>(message->idiag_uid);
        return true;
    }
    return false;
}
