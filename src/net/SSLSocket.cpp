// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/SSLSocket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "core/Exception.h"
#include "net/SSLContext.h"
#include "net/SSLInputStream.h"

namespace {

// Moves an accepted connection onto OpenSSL: the constructor takes the descriptor from the plain
// socket, accept() runs the server handshake under a read time-out, and only then is the
// SSLInputStream installed. Output goes through write(), which uses the same ssl_ as the stream.
// The destructor ends the SSL session before the base class closes the descriptor.
void setReadTimeout(int fd, int seconds) {
    struct timeval limit = {seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

}  // namespace

SSLSocket::SSLSocket(Socket& plain, const std::string& certFile) : Socket(plain.releaseFd(), NoStreams()) {
    SSL_CTX* ctx = SSLContext::get(certFile);
    ssl_ = SSL_new(ctx);
    if (ssl_ == nullptr) throw new Exception("SSL_new failed");
    // When this constructor throws, ~SSLSocket does not run but ~Socket does: the descriptor is
    // closed there, while ssl_ has to be freed by hand before the throws below.
    if (SSL_set_fd(ssl_, getFd()) != 1) {
        SSL_free(ssl_);
        ssl_ = nullptr;
        throw new Exception("SSL_set_fd failed");
    }
    try {
        accept();
    } catch (Exception*) {
        SSL_free(ssl_);
        ssl_ = nullptr;
        throw;
    }
    setInputStream(std::unique_ptr<InputStream>(new SSLInputStream(ssl_, getFd())));
}

void SSLSocket::accept() {
    // A peer that never finishes the handshake must not hold the thread.
    setReadTimeout(getFd(), kHandshakeTimeoutSeconds);
    int result = SSL_accept(ssl_);
    int code = result == 1 ? 0 : SSL_get_error(ssl_, result);
    ERR_clear_error();
    // Zero lifts the limit again, so reads after the handshake wait without end.
    setReadTimeout(getFd(), 0);
    if (result != 1) throw new Exception("SSL_accept failed (%d, %d)", result, code);
}

SSLSocket::~SSLSocket() {
    // The stream holds the raw ssl_ pointer, so it goes before SSL_free.
    deleteInputStream();
    if (ssl_ != nullptr) {
        // close_notify tells the client that the session ended in order
        SSL_shutdown(ssl_);
        SSL_free(ssl_);
    }
    ERR_clear_error();
}

int SSLSocket::write(const char* buffer, int length) {
    if (ssl_ == nullptr || isBroken()) return 0;
    int done = 0;
    while (done < length) {
        int n = SSL_write(ssl_, buffer + done, length - done);
        if (n <= 0) {
            ERR_clear_error();
            markBroken();
            break;
        }
        done += n;
    }
    return done;
}
