// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/ServerSocket.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "core/Exception.h"
#include "core/Log.h"
#include "net/Socket.h"
#include "net/SocketAddress.h"

// Sets up a listening socket and hands out its connections. The constructor parses the address,
// then runs open(), bindWithRetries() and listen() in that order, and last asks the system which
// port was really bound. open() and bindWithRetries() share address_ and fd_, which
// fallBackToIPv4() replaces when the machine turns out to have no IPv6. accept() and
// acceptWithin() both run acceptNext() and differ only in whether a time-out returns null.
ServerSocket::ServerSocket(int port, const std::string& address, int attempts, int pauseMs)
    : port_(port), text_(address) {
    if (!SocketAddress::listening(address, port, address_))
        throw new Exception("invalid listen address <%s>", address.c_str());
    open();
    bindWithRetries(attempts, pauseMs);
    if (::listen(fd_.get(), kBacklog) != 0) throw new Exception("listen() failed");
    struct sockaddr_storage bound = {};
    socklen_t length = sizeof bound;
    if (::getsockname(fd_.get(), reinterpret_cast<struct sockaddr*>(&bound), &length) == 0)
        port_ = SocketAddress::port(bound);
}

ServerSocket::~ServerSocket() = default;

void ServerSocket::open() {
    int fd = ::socket(address_.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Saved at once, since reset() may change errno before it is tested.
    int error = errno;
    fd_.reset(fd);
    if (!fd_.valid() && error == EAFNOSUPPORT && mayFallBack()) {
        fallBackToIPv4();
        return;
    }
    if (!fd_.valid()) throw new Exception("socket() failed");
    int on = 1;
    if (::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0) {
        log(1, "SO_REUSEADDR activated");
    } else {
        error = errno;
        log(1, "set SO_REUSEADDR: errno = " + std::to_string(error) + " <" + std::strerror(error) + ">");
    }
    // An IPv6 socket takes IPv4 connections too, whatever the system's
    // default; without that the IPv4 clients of "all addresses" are lost.
    int off = 0;
    if (address_.ss_family == AF_INET6 &&
        ::setsockopt(fd_.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0 && mayFallBack())
        fallBackToIPv4();
}

// False once address_ is IPv4, which ends the recursion between open() and fallBackToIPv4() after
// one step.
bool ServerSocket::mayFallBack() const {
    return text_.empty() && address_.ss_family == AF_INET6;
}

void ServerSocket::fallBackToIPv4() {
    log(1, "ServerSocket: no IPv6 on this machine, listening on IPv4 only");
    SocketAddress::listening("0.0.0.0", port_, address_);
    open();
}

// A failed bind is retried after a pause, whatever the error. With the defaults of 600 attempts
// and 1000 ms there are 599 pauses, about ten minutes, before the exception; attempts of 1 or less
// means no pause at all.
void ServerSocket::bindWithRetries(int attempts, int pauseMs) {
    for (int attempt = 1;; ++attempt) {
        if (::bind(fd_.get(), reinterpret_cast<struct sockaddr*>(&address_), SocketAddress::length(address_)) == 0)
            return;
        if (errno == EAFNOSUPPORT && mayFallBack()) {
            fallBackToIPv4();
            // fd_ is a new IPv4 socket now: it is bound without a pause, and before the attempt
            // limit is tested, so even a single attempt gets this second try.
            continue;
        }
        if (attempt >= attempts) {
            if (text_.empty()) throw new Exception("cannot bind socket to port %d", port_);
            throw new Exception("cannot bind socket to port %d on %s", port_, text_.c_str());
        }
        ::usleep(static_cast<useconds_t>(pauseMs) * 1000);
    }
}

namespace {

// Failures that concern one connection or pass by themselves; a peer must
// not be able to end the daemon by resetting a connection early or by
// opening many at once.
bool isPassing(int error) {
    // On Linux accept() also reports network errors already pending on the new connection, hence
    // the network codes beside the shortages of descriptors and memory. A code not listed, such as
    // EBADF or EINVAL, means the listener itself is unusable and makes acceptNext() throw.
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH: return true;
    default: return false;
    }
}

}  // namespace

std::unique_ptr<Socket> ServerSocket::accept() {
    return acceptNext(false);
}

std::unique_ptr<Socket> ServerSocket::acceptWithin() {
    return acceptNext(true);
}

void ServerSocket::setAcceptWait(int seconds) {
    // The system takes the receive time-out for the wait of accept.
    struct timeval wait = {seconds, 0};
    // Zero seconds means no time-out: accept waits without end and new connections have nothing to
    // reset.
    acceptWait_ = ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0 && seconds > 0;
}

std::unique_ptr<Socket> ServerSocket::acceptNext(bool timed) {
    for (;;) {
        int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            // A connection takes the listener's receive time-out over: its
            // reads wait as long as they need.
            if (acceptWait_) {
                struct timeval none = {0, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
            }
            return std::unique_ptr<Socket>(new Socket(fd));
        }
        int error = errno;
        // The listener's wait ran out. Only the timed caller learns of it; accept() simply starts
        // another wait.
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (timed) return nullptr;
            continue;
        }
        if (!isPassing(error)) throw new Exception("accept() failed on port %d", port_);
        // These two are over once reported, so the next accept follows directly. Others, such as
        // EMFILE, would fail again immediately while their cause lasts; the pause below keeps the
        // loop from spinning and flooding the log.
        if (error == EINTR || error == ECONNABORTED) continue;
        log(1, "accept() on port " + std::to_string(port_) + ": " + std::strerror(error));
        ::usleep(100 * 1000);
    }
}
