// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "net/InputStream.h"

typedef struct ssl_st SSL;

// The input stream of an SSL connection: the same buffering, read with
// SSL_read. The end of the connection throws "SSL connection error " +
// code, which read() and readLine() report as the end of input. The SSL
// connection belongs to the SSLSocket.
class SSLInputStream : public InputStream {
public:
    SSLInputStream(SSL* ssl, int fd, int capacity = kCapacity);

protected:
    // Throws Exception* "SSL_read error " + code for a failed read,
    // "SSL connection error " + code (kind CONNECTION_CLOSED) for the end of
    // the connection.
    int receive(char* dest, int length) override;

private:
    SSL* ssl_;
};
