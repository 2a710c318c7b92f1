// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

typedef struct ssl_ctx_st SSL_CTX;

// The one SSL server context of the process. The first SSL connection
// builds it under a lock, with the certificate it asks for; that certificate
// then serves every later connection. Only TLS 1.2 and newer are accepted,
// TLS 1.2 with ECDHE and AES-GCM or ChaCha20-Poly1305 suites alone; a PEM
// file that group or others may access is refused.
// A context that could not be built is tried again by the next connection.
class SSLContext {
public:
    // The context; certFile is a PEM file holding the certificate chain and
    // the private key, empty for the internal certificate. Throws
    // Exception* "SSL_CTX_new failed" or the failing step.
    static SSL_CTX* get(const std::string& certFile);

private:
    static SSL_CTX* build(const std::string& certFile);
};
