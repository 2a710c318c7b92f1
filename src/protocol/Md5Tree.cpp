// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/Md5Tree.h"

#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

#include "core/Exception.h"
#include "core/File.h"
#include "core/Log.h"
#include "protocol/NameEncoder.h"

namespace {

// Computes the MD5 digest of a file, or of each file below a directory, and reports it through
// reply_. send walks the tree, sendFile logs and reports one file, and digestOf reads it in
// blocks, so a file's progress replies (711) come before its digest (710). The two small types
// here free the digest context and close the descriptor on every way out, exceptions included.
struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

void Md5Tree::send(const std::string& path, const std::string& name) {
    if (File::isDirectory(path)) {
        std::vector<std::string> children;
        if (!File::listNames(path, children))
            throw new Exception("Cannot read the directory %s on the server", path.c_str());
        // Path and shown name grow side by side, one for opening and one for the client. An
        // exception from one child ends the whole walk.
        for (const std::string& child : children) send(path + "/" + child, name + "/" + child);
        return;
    }
    sendFile(path, name);
}

void Md5Tree::sendFile(const std::string& path, const std::string& name) {
    std::string digits = digestOf(path);
    // With an empty starting name a child arrives as "/a.txt" and is shown as "a.txt".
    std::string shown = !name.empty() && name[0] == '/' ? name.substr(1) : name;
    log(5, digits + "  " + shown);
    reply_(710, digits + "  " + NameEncoder::encode(shown));
}

std::string Md5Tree::digestOf(const std::string& path) {
    FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) throw new Exception("Cannot read %s on the server", path.c_str());
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        throw new Exception("Cannot read %s on the server", path.c_str());
    std::vector<unsigned char> block(kBlock);
    long long kilobytes = 0;
    for (;;) {
        ssize_t n = ::read(file.fd, block.data(), block.size());
        if (n < 0) throw new Exception("Cannot read %s on the server", path.c_str());
        if (n == 0) break;
        EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(n));
        // Each read is rounded up to whole KB: 1 byte counts as 1, 1,025 bytes as 2.
        kilobytes += (n + 1023) / 1024;
        if (kilobytes >= 1024) {
            reply_(711, std::to_string(kilobytes) + " KB");
            // Each 711 reply gives the amount since the one before, not a running total.
            kilobytes = 0;
        }
    }
    // Sent for the remainder even when it is 0, so an empty file gets a "0 KB" reply as well.
    reply_(711, std::to_string(kilobytes) + " KB");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static const char hex[] = "0123456789abcdef";
    std::string digits;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xa7 becomes "a7", and the 16 bytes of an MD5 give 32 digits.
        digits += hex[digest[i] >> 4];
        digits += hex[digest[i] & 15];
    }
    return digits;
}
