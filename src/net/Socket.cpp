// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "core/Log.h"
#include "net/InputStream.h"
#include "net/SocketAddress.h"
#include "net/SocketReader.h"

namespace {

// Carries one connection from its accepted descriptor to an orderly close. Input goes through the
// reader and the input stream, both built on the same descriptor, and continueAfterRequestLine()
// moves unread bytes from the first to the second. Output goes through write(), which gives up for
// good once broken_ is set. fd_ is -1 after releaseFd() or closing, and the methods that use it
// test for that first. Times are measured on the monotonic clock, so a change of the system time
// does not disturb the limits.
long millisecondsSince(const struct timespec& start) {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and then corrects the seconds: from 10.9 s to 12.1 s
    // gives 2000 - 800 = 1200 ms.
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

}  // namespace

Socket::Socket(int fd) : fd_(fd), reader_(new SocketReader(fd)), in_(new InputStream(fd)), peerName_("unknown") {
    setWriteTimeout();
}

Socket::Socket(int fd, NoStreams) : fd_(fd), peerName_("unknown") {
    setWriteTimeout();
}

Socket::~Socket() {
    // Both streams were built on fd_, so they go before it is closed. After releaseFd() the
    // descriptor is -1 and drainAndClose() does nothing.
    in_.reset();
    reader_.reset();
    drainAndClose();
}

void Socket::setWriteTimeout() {
    if (fd_ < 0) return;
    struct timeval limit = {kWriteTimeoutSeconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void Socket::setInputStream(std::unique_ptr<InputStream> in) {
    in_ = std::move(in);
}

void Socket::deleteInputStream() {
    in_.reset();
}

int Socket::releaseFd() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

int Socket::write(const char* buffer, int length) {
    if (fd_ < 0 || broken_) return 0;
    int done = 0;
    while (done < length) {
        // Taken anew for each system call, so a long transfer that keeps moving never adds up to a
        // time-out.
        struct timespec start;
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        ssize_t n = ::write(fd_, buffer + done, static_cast<size_t>(length - done));
        bool timedOut = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (n > 0) {
            done += static_cast<int>(n);
            // A part that went out when the time-out had run its course (to
            // within the system's timer steps): the peer took nothing more
            // for that long.
            timedOut = done < length && millisecondsSince(start) >= (kWriteTimeoutSeconds - 1) * 1000L;
            if (!timedOut) continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (timedOut) {
            log(3, "Socket::write: timeout, connection shut down");
            ::shutdown(fd_, SHUT_RDWR);
        }
        // Reached after a time-out, another error or a write of zero bytes. From here on write()
        // returns 0 at once, and the caller sees a count below length.
        markBroken();
        break;
    }
    return done;
}

int Socket::write(const char* text) {
    return write(text, static_cast<int>(std::strlen(text)));
}

// Each call asks the system again. When that fails, the last name found stays, or "unknown" if
// there was none.
const String& Socket::getPeerName() {
    struct sockaddr_storage address;
    if (!addressOf(true, address)) return peerName_;
    std::string text = SocketAddress::text(address);
    if (!text.empty()) peerName_ = text.c_str();
    return peerName_;
}

std::string Socket::getLocalAddress() const {
    struct sockaddr_storage address;
    return addressOf(false, address) ? SocketAddress::text(address) : "";
}

int Socket::getPeerPort() const {
    struct sockaddr_storage address;
    return addressOf(true, address) ? SocketAddress::port(address) : -1;
}

int Socket::getLocalPort() const {
    struct sockaddr_storage address;
    return addressOf(false, address) ? SocketAddress::port(address) : -1;
}

bool Socket::addressOf(bool peer, struct sockaddr_storage& address) const {
    socklen_t length = sizeof address;
    if (fd_ < 0) return false;
    auto* where = reinterpret_cast<struct sockaddr*>(&address);
    return (peer ? ::getpeername(fd_, where, &length) : ::getsockname(fd_, where, &length)) == 0;
}

void Socket::continueAfterRequestLine() {
    if (!reader_ || !in_) return;
    std::string rest = reader_->takeUnread();
    size_t lineEnd = rest.find('\n');
    if (lineEnd == std::string::npos) return;
    // With "HTTP/1.0\r\nabc" unread, the newline is at index 9, ten bytes are erased and "abc"
    // goes to the input stream.
    rest.erase(0, lineEnd + 1);
    in_->unread(rest.data(), static_cast<int>(rest.size()));
}

void Socket::drainAndClose() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_WR);
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    long drained = 0;
    char discard[4096];
    while (drained <= kDrainMaxBytes) {
        // The wait shrinks as the total runs out: after 25 of the 30 seconds, left is 5000 and
        // poll waits 5 seconds instead of 10.
        long left = kDrainMaxSeconds * 1000L - millisecondsSince(start);
        if (left <= 0) break;
        struct pollfd p = {fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left < kDrainWaitMs ? left : kDrainWaitMs));
        if (ready < 0 && errno == EINTR) continue;
        // Zero means that the peer stayed silent for the whole wait; there is nothing more to
        // drain.
        if (ready <= 0) break;
        ssize_t n = ::read(fd_, discard, sizeof discard);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        drained += n;
    }
    ::close(fd_);
    fd_ = -1;
}
