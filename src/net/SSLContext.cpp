// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/SSLContext.h"

#include <fcntl.h>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Exception.h"
#include "core/Log.h"
#include "net/InternalCertificate.h"

namespace {

std::mutex contextLock;
SSL_CTX* context = nullptr;

struct ContextFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};

// TLS 1.2 suites with forward secrecy and authenticated encryption only;
// TLS 1.3 keeps its own (all of them are both).
const char* const kTls12Ciphers = "ECDHE+AESGCM:ECDHE+CHACHA20";

// A private key that others may read is no longer private: refused, as
// sshd refuses such a host key, rather than used silently.
void checkKeyFileMode(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw new Exception("SSL: cannot open %s", path.c_str());
    struct stat st;
    // Asking the descriptor gives the type and mode of the very file that was opened.
    bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statted || !S_ISREG(st.st_mode)) throw new Exception("SSL: %s is not a regular file", path.c_str());
    // Mode 0640 leaves 040 under this mask and is refused; 0600 leaves 0 and passes.
    if ((st.st_mode & 077) != 0)
        throw new Exception(
            "SSL: the private key in %s is accessible by group or others (mode %04o); "
            "it is not used until only its owner may read it (chmod 600 %s)",
            path.c_str(), static_cast<unsigned>(st.st_mode & 07777), path.c_str());
}

void loadCertificateAndKey(SSL_CTX* ctx, const std::string& path) {
    checkKeyFileMode(path);
    if (SSL_CTX_use_certificate_chain_file(ctx, path.c_str()) != 1)
        throw new Exception("SSL: cannot load the certificate from %s", path.c_str());
    // The certificate must already be loaded, since the last check compares the key with it.
    if (SSL_CTX_use_PrivateKey_file(ctx, path.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1)
        throw new Exception("SSL: cannot load the private key from %s", path.c_str());
}

}  // namespace

SSL_CTX* SSLContext::get(const std::string& certFile) {
    std::lock_guard<std::mutex> guard(contextLock);
    // A throw from build() skips the assignment, so context stays null and the lock is released.
    // Once set, later calls ignore their certFile.
    if (context == nullptr) context = build(certFile);
    return context;
}

SSL_CTX* SSLContext::build(const std::string& certFile) {
    OPENSSL_init_ssl(0, nullptr);
    // The unique_ptr frees the context on each throw below, until release() hands it to the
    // caller.
    std::unique_ptr<SSL_CTX, ContextFree> ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx) throw new Exception("SSL_CTX_new failed");
    if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1) throw new Exception("SSL_CTX_new failed");
    if (SSL_CTX_set_cipher_list(ctx.get(), kTls12Ciphers) != 1) throw new Exception("SSL_CTX_new failed");
    SSL_CTX_set_options(ctx.get(), SSL_OP_CIPHER_SERVER_PREFERENCE);
    // On a blocking socket this lets SSL_read carry on by itself after a record without
    // application data, instead of asking to be called again.
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_AUTO_RETRY);
#ifdef SSL_OP_IGNORE_UNEXPECTED_EOF
    // a client that closes without saying so has simply ended the session
    SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
#endif
    std::string path = certFile;
    if (path.empty()) {
        path = InternalCertificate::path();
        InternalCertificate::ensure(path);
    }
    loadCertificateAndKey(ctx.get(), path);
    // The error queue belongs to the thread and SSL_get_error looks at it, so a leftover entry
    // could make a later call on this thread appear failed.
    ERR_clear_error();
    return ctx.release();
}
