// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "net/Socket.h"

typedef struct ssl_st SSL;

// A connection switched to SSL: it takes the descriptor over from the plain
// Socket (which then closes nothing), accepts the handshake with the
// process's SSL context and reads through an SSLInputStream. It has no
// buffered reader. Owns the SSL connection and, from the switch on, the
// descriptor.
class SSLSocket : public Socket {
public:
    // A client that does not finish the handshake within this time is
    // refused.
    static constexpr int kHandshakeTimeoutSeconds = 60;

    // certFile: PEM file with the certificate chain and key, empty for the
    // internal certificate (see SSLContext). Throws Exception*
    // "SSL_CTX_new failed", "SSL_new failed", "SSL_set_fd failed" or
    // "SSL_accept failed (" + result + ", " + SSL error code + ")".
    SSLSocket(Socket& plain, const std::string& certFile);
    ~SSLSocket() override;

    // Writes until all is out or SSL_write gives up; returns the bytes
    // written.
    int write(const char* buffer, int length) override;
    using Socket::write;

private:
    void accept();
    SSL* ssl_ = nullptr;
};
