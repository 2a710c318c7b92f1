// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/InternalCertificate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <unistd.h>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/Log.h"

namespace {

// Makes a self-signed certificate with its RSA key and keeps both in one PEM file. ensure does
// this only when nothing exists at the path; generate creates the key, has newSelfSigned sign a
// certificate with it and moves the finished file into place. The deleters let unique_ptr own the
// OpenSSL objects, so they are freed also when a step throws.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BignumFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
};

using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

Pkey newRsaKey() {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* key = nullptr;
    // The calls depend on each other in this order, and the first failure stops the chain. key
    // starts as null so that EVP_PKEY_keygen allocates it; the returned Pkey then owns it.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) <= 0 ||
        EVP_PKEY_keygen(ctx.get(), &key) <= 0)
        throw new Exception("cannot generate the internal SSL key");
    return Pkey(key);
}

void setRandomSerial(X509* cert) {
    std::unique_ptr<BIGNUM, BignumFree> serial(BN_new());
    // With 63 random bits the serial number is never negative and fits in eight bytes.
    if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) == nullptr)
        throw new Exception("cannot generate the internal SSL certificate");
}

Cert newSelfSigned(EVP_PKEY* key, const std::string& commonName) {
    Cert cert(X509_new());
    if (!cert) throw new Exception("cannot generate the internal SSL certificate");
    // The field counts from zero, so 2 means X.509 version 3.
    X509_set_version(cert.get(), 2);
    setRandomSerial(cert.get());
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    // 3650 days from now; leap days are not counted, so it ends two or three days short of ten
    // calendar years.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Spindrake"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    // Issuer and subject are the same in a self-signed certificate. Names, dates and key must be
    // in place before X509_sign, since the signature covers them.
    X509_set_issuer_name(cert.get(), name);
    if (X509_set_pubkey(cert.get(), key) != 1 || X509_sign(cert.get(), key, EVP_sha256()) <= 0)
        throw new Exception("cannot generate the internal SSL certificate");
    return cert;
}

std::string hostName() {
    char name[256] = "";
    // The last byte of the zeroed array is held back, because gethostname need not terminate a
    // name it cuts off.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace

std::string InternalCertificate::path() {
    Config& config = Config::current();
    try {
        // Throws when the value cannot be had; the path then falls back to a file in the
        // configuration directory.
        return config.copyActiveValue("internalCertificateFile");
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        return config.configDir().str() + "/ssl-internal.pem";
    }
}

void InternalCertificate::ensure(const std::string& path) {
    // Only existence counts: a file already there is kept and its contents are not looked at.
    if (File::exists(path)) return;
    log(1, "generating the internal SSL certificate " + path);
    generate(path, hostName());
}

void InternalCertificate::generate(const std::string& path, const std::string& commonName) {
    Pkey key = newRsaKey();
    Cert cert = newSelfSigned(key.get(), commonName);
    // Written under a temporary name (mode 0600 from the start) and renamed,
    // so a half-written file is never taken for the certificate.
    std::string temporary = path + ".XXXXXX";
    // mkostemp writes the real name over the X's, so temporary is the file to rename or remove
    // later. It lies in the same directory as path, which keeps the rename within one file system.
    int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) throw new Exception("cannot create %s", path.c_str());
    FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw new Exception("cannot create %s", path.c_str());
    }
    bool written = PEM_write_X509(file, cert.get()) == 1 &&
                   PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fflush comes first because fsync covers only what has reached the descriptor. With written
    // last in the condition, both are tried even after a failed PEM write.
    written = std::fflush(file) == 0 && ::fsync(fd) == 0 && written;
    // fclose stands first so that the file, and fd with it, is closed whatever happened before.
    written = std::fclose(file) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw new Exception("cannot write %s", path.c_str());
    }
}
