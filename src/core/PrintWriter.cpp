// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/PrintWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/Exception.h"
#include "core/Log.h"
#include "core/String.h"

// Sends bytes either to a sink or to a private duplicate of a descriptor. The text overloads of
// write end in the one taking an offset, which alternates waitWritable and writeSome until the
// bytes are gone or the descriptor fails. After close a descriptor writer drops further bytes
// silently, while a sink writer goes on as before.
PrintWriter::PrintWriter(int fd, int timeoutSeconds)
    : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), timeoutSeconds_(timeoutSeconds) {
    if (fd_ < 0) throw new Exception("PrintWriter::PrintWriter: dup %d %s", errno, std::strerror(errno));
}

PrintWriter::PrintWriter(Sink sink) : fd_(-1), timeoutSeconds_(0), sink_(std::move(sink)) {}

PrintWriter::~PrintWriter() {
    close();
}

void PrintWriter::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// A socket is written without blocking, so that a peer that stops reading
// cannot hold a large write beyond the time-out; other descriptors are
// written plainly.
long PrintWriter::writeSome(const char* bytes, size_t length) {
    if (!notSocket_) {
        ssize_t n = ::send(fd_, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        // ENOTSOCK is remembered in notSocket_, so a file or pipe costs one failed send and later
        // calls go straight to write.
        if (n >= 0 || errno != ENOTSOCK) return n;
        notSocket_ = true;
    }
    return ::write(fd_, bytes, length);
}

bool PrintWriter::waitWritable() {
    struct pollfd p = {fd_, POLLOUT, 0};
    for (;;) {
        int rc = ::poll(&p, 1, timeoutSeconds_ * 1000);
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno == EINTR) continue;
        debugf("PrintWriter::write", "select: errno = %d <%s>", errno, std::strerror(errno));
        return true;
    }
}

void PrintWriter::write(const char* bytes, size_t offset, size_t length) {
    const char* p = bytes + offset;
    if (sink_) {
        if (length > 0 && !sink_(p, length)) debug("PrintWriter::write", "the connection took not all bytes");
        return;
    }
    while (length > 0 && fd_ >= 0) {
        if (!waitWritable()) throw new Exception(Exception::Kind::TIMEOUT, "timeout");
        ssize_t n = writeSome(p, length);
        if (n < 0 && errno == EINTR) continue;
        // The buffer filled up after the poll; going back to waitWritable puts the time-out in
        // charge again.
        if (n < 0 && errno == EAGAIN) continue;
        if (n == 0) return;
        if (n < 0) {
            debugf("PrintWriter::write", "write: errno = %d <%s>", errno, std::strerror(errno));
            return;
        }
        // A short write is normal: of 10 bytes with 4 taken, the next round sends the last 6.
        p += n;
        length -= static_cast<size_t>(n);
    }
}

void PrintWriter::write(const char* text) {
    write(text, 0, std::strlen(text));
}

void PrintWriter::write(const String& text) {
    write(text.cText(), 0, static_cast<size_t>(text.length()));
}

void PrintWriter::write(const StringBuffer& text) {
    write(String(text));
}
