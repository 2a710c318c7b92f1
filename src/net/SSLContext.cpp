#include "net/SSLContext.h"

#include <mutex>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "core/Exception.h"
#include "core/Log.h"
#include "net/InternalCertificate.h"

namespace {

std::mutex contextLock;
SSL_CTX* context = nullptr;

struct ContextFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};

void loadCertificateAndKey(SSL_CTX* ctx, const std::string& path) {
    if (SSL_CTX_use_certificate_chain_file(ctx, path.c_str()) != 1)
        throw new Exception("SSL: cannot load the certificate from %s", path.c_str());
    if (SSL_CTX_use_PrivateKey_file(ctx, path.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(ctx) != 1)
        throw new Exception("SSL: cannot load the private key from %s", path.c_str());
}

}  // namespace

SSL_CTX* SSLContext::get(const std::string& certFile) {
    std::lock_guard<std::mutex> guard(contextLock);
    if (context == nullptr) context = build(certFile);
    return context;
}

SSL_CTX* SSLContext::build(const std::string& certFile) {
    OPENSSL_init_ssl(0, nullptr);
    std::unique_ptr<SSL_CTX, ContextFree> ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx) throw new Exception("SSL_CTX_new failed");
    if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1) throw new Exception("SSL_CTX_new failed");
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
    ERR_clear_error();
    return ctx.release();
}
