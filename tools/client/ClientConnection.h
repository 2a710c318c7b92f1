// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <openssl/ssl.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/UniqueFd.h"

// One command-protocol connection of the client: plain TCP, or SSL after
// the "KVXPS" request line. Owns the socket and the SSL objects, also while
// the constructor is still at work. Every failure is thrown as ClientError.
class ClientConnection {
public:
    struct Reply {
        std::vector<std::string> lines;  // the lines before the final one
        std::string final;               // "OK ..." or "ERR ..."
        bool ok() const { return final.rfind("OK", 0) == 0; }
    };

    ClientConnection(const std::string& host, int port, bool ssl);
    ~ClientConnection();
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    // The greeting up to its final line.
    const Reply& greeting() const { return greeting_; }
    void sendBytes(const char* data, size_t length);
    // One command line; one longer than the server takes (kMaxLine bytes)
    // is refused with a ClientError that names its start, before anything
    // of it is sent.
    void sendLine(const std::string& line);
    static constexpr size_t kMaxLine = 1023;
    // The lines up to the next final reply.
    Reply readReply();
    Reply command(const std::string& line);
    // One line without its newline.
    std::string readLine();
    // Exactly length bytes (the raw data after a line).
    void readBytes(char* data, size_t length);
    // The socket, to wait for input with poll.
    int fd() const { return fd_.get(); }
    // Input that is already read from the socket (or held by SSL), so that
    // poll on the socket would not see it.
    bool hasBufferedInput() const;
    // A TCP socket connected to host and port (close-on-exec), the
    // caller's to close.
    static int connectTo(const std::string& host, int port);

private:
    void open(const std::string& host, int port);
    void close();
    void fill();
    int receive(char* buffer, int length);

    struct ContextFree {
        void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
    };
    struct SessionFree {
        void operator()(SSL* session) const { SSL_free(session); }
    };

    bool ssl_;
    // Declared in this order, so the SSL session goes before its context and
    // both before the socket.
    UniqueFd fd_;
    std::unique_ptr<SSL_CTX, ContextFree> context_;
    std::unique_ptr<SSL, SessionFree> session_;
    std::string buffer_;
    Reply greeting_;
};

struct ClientError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
