// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>

// The MD5 sums linkFile sends for a file or directory tree of the export
// area: per file, progress lines "711 <n> KB" after every MiB read and at
// its end, then "710 <32 hex digits>  <encoded name>" in the shape of the
// md5sum tool's output. The digest is OpenSSL's MD5 through the EVP
// interface.
class Md5Tree {
public:
    static constexpr int kBlock = 65536;

    // Receives the numbered reply code and its text.
    using Reply = std::function<void(int code, const std::string& text)>;

    explicit Md5Tree(Reply reply) : reply_(std::move(reply)) {}

    // Walks path (shown to the client as name). Throws Exception* "Cannot
    // read the directory <path> on the server" and "Cannot read <path> on the
    // server".
    void send(const std::string& path, const std::string& name);
    // The 32 lower-case hex digits of the file's digest; progress through
    // the reply. Throws "Cannot read <path> on the server".
    std::string digestOf(const std::string& path);

private:
    void sendFile(const std::string& path, const std::string& name);

    Reply reply_;
};
