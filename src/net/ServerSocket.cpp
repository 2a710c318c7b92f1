/*
 * Opens the daemon's listening socket and hands out accepted connections as Socket objects. The
 * constructor goes through socket, bind and listen in that order and throws if one of them fails,
 * so accept() always has a listening descriptor. accept() retries errors that pass by themselves
 * and throws on the rest.
 */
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

ServerSocket::ServerSocket(int port, int attempts, int pauseMs)
    : port_(port), fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (!fd_.valid()) throw new Exception("socket() failed");
    int on = 1;
    if (::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0) {
        log(1, "SO_REUSEADDR activated");
    } else {
        // errno is saved first because building the text and logging may change it. Failing to set
        // the option is logged but does not stop the start.
        int error = errno;
        log(1, "set SO_REUSEADDR: errno = " + std::to_string(error) + " <" + std::strerror(error) + ">");
    }
    bindWithRetries(attempts, pauseMs);
    if (::listen(fd_.get(), kBacklog) != 0) throw new Exception("listen() failed");
    struct sockaddr_in bound = {};
    socklen_t length = sizeof bound;
    // For port 0 the kernel has chosen a number by now, and this reads it back. If the query
    // fails, port_ keeps the requested value.
    if (::getsockname(fd_.get(), reinterpret_cast<struct sockaddr*>(&bound), &length) == 0)
        port_ = ntohs(bound.sin_port);
}

ServerSocket::~ServerSocket() = default;

void ServerSocket::bindWithRetries(int attempts, int pauseMs) {
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    for (int attempt = 1;; ++attempt) {
        if (::bind(fd_.get(), reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0) return;
        // With the defaults of 600 attempts and 1000 ms there are 599 pauses, so a busy port is
        // given up after about ten minutes. One attempt is made even if attempts is 0, and every
        // bind error is retried, not just a busy port.
        if (attempt >= attempts) throw new Exception("cannot bind socket to port %d", port_);
        ::usleep(static_cast<useconds_t>(pauseMs) * 1000);
    }
}

namespace {

// Failures that concern one connection or pass by themselves; a peer must
// not be able to end the daemon by resetting a connection early or by
// opening many at once.
bool isPassing(int error) {
    // Linux also reports network errors already pending on the new connection through accept,
    // which is why codes such as EHOSTUNREACH appear here.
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
    for (;;) {
        // Setting close-on-exec in the same call leaves no moment in which a program started by
        // another thread could inherit the descriptor.
        int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return std::unique_ptr<Socket>(new Socket(fd));
        int error = errno;
        if (!isPassing(error)) throw new Exception("accept() failed on port %d", port_);
        // These two can be retried at once. After the others a pause follows, because with EMFILE,
        // for example, the connection stays queued and accept would fail again immediately,
        // spinning and flooding the log.
        if (error == EINTR || error == ECONNABORTED) continue;
        log(1, "accept() on port " + std::to_string(port_) + ": " + std::strerror(error));
        ::usleep(100 * 1000);
    }
}
