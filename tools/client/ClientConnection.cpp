// SPDX-License-Identifier: GPL-2.0-or-later
#include "ClientConnection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

// Connects to the server, settles on plain TCP or SSL and exchanges command lines and replies. The
// constructor opens the socket, sends its request line and keeps the greeting; a plain connection
// that gets none is opened once more and waits in silence. Input passes through buffer_: fill
// appends what receive yields, and readLine and readBytes take from its front, so raw data that
// arrived together with a line is kept. Sending and receiving switch to SSL as soon as session_ is
// set.
ClientConnection::ClientConnection(const std::string& host, int port, bool ssl) : ssl_(ssl) {
    open(host, port);
    if (ssl_) {
        // This line still goes out in plain, as session_ is null until after it.
        sendLine("KVXPS");
        context_.reset(SSL_CTX_new(TLS_client_method()));
        if (context_ != nullptr) session_.reset(SSL_new(context_.get()));
        if (session_ == nullptr || SSL_set_fd(session_.get(), fd_.get()) != 1 || SSL_connect(session_.get()) != 1)
            throw ClientError("SSL handshake with the server failed");
        greeting_ = readReply();
        return;
    }
    sendLine("KVXP");
    try {
        greeting_ = readReply();
    } catch (const ClientError&) {
        // a server without its web side closes the request: a silent
        // connection is greeted after the server's wait
        close();
        open(host, port);
        greeting_ = readReply();
    }
}

ClientConnection::~ClientConnection() = default;

int ClientConnection::connectTo(const std::string& host, int port) {
    struct addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) throw ClientError("cannot resolve " + host + ": " + ::gai_strerror(rc));
    UniqueFd fd;
    // The addresses are tried in the order of the list. A failed connect empties fd again, which
    // keeps the loop going, and the first success ends it.
    for (struct addrinfo* a = found; a != nullptr && !fd.valid(); a = a->ai_next) {
        fd.reset(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (fd.valid() && ::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) fd.reset();
    }
    ::freeaddrinfo(found);
    if (!fd.valid()) throw ClientError("cannot connect to " + host + ":" + std::to_string(port));
    // release gives the descriptor away, or fd would close it on return.
    return fd.release();
}

void ClientConnection::open(const std::string& host, int port) {
    fd_.reset(connectTo(host, port));
    // command lines and small files go out at once, not after the last ACK
    int on = 1;
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Bytes left from an earlier connection must not be read as the start of the new greeting.
    buffer_.clear();
}

void ClientConnection::close() {
    session_.reset();
    context_.reset();
    fd_.reset();
}

void ClientConnection::sendBytes(const char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = session_ != nullptr ? SSL_write(session_.get(), data + done, static_cast<int>(length - done))
                                        : ::send(fd_.get(), data + done, length - done, MSG_NOSIGNAL);
        // errno tells of an interrupted call only for the plain socket; a result of SSL_write is
        // not judged by it.
        if (n < 0 && session_ == nullptr && errno == EINTR) continue;
        if (n <= 0) throw ClientError("the connection to the server broke");
        done += static_cast<size_t>(n);
    }
}

int ClientConnection::receive(char* buffer, int length) {
    for (;;) {
        int n = session_ != nullptr ? SSL_read(session_.get(), buffer, length)
                                    : static_cast<int>(::recv(fd_.get(), buffer, static_cast<size_t>(length), 0));
        if (n < 0 && session_ == nullptr && errno == EINTR) continue;
        return n;
    }
}

void ClientConnection::fill() {
    char chunk[16384];
    int n = receive(chunk, sizeof chunk);
    // An orderly end (0) and an error (negative) both throw, so the readers' loops cannot spin on
    // a dead connection.
    if (n <= 0) throw ClientError("the server closed the connection");
    buffer_.append(chunk, static_cast<size_t>(n));
}

std::string ClientConnection::readLine() {
    for (;;) {
        size_t newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        fill();
    }
}

void ClientConnection::readBytes(char* data, size_t length) {
    while (buffer_.size() < length) fill();
    std::copy(buffer_.begin(), buffer_.begin() + static_cast<long>(length), data);
    buffer_.erase(0, length);
}

bool ClientConnection::hasBufferedInput() const {
    return !buffer_.empty() || (session_ != nullptr && SSL_pending(session_.get()) > 0);
}

ClientConnection::Reply ClientConnection::readReply() {
    Reply reply;
    for (;;) {
        std::string line = readLine();
        // The blank belongs to the match, so a line that merely begins with the letters OK is kept
        // as an ordinary one.
        if (line.rfind("OK ", 0) == 0 || line.rfind("ERR ", 0) == 0) {
            reply.final = line;
            return reply;
        }
        reply.lines.push_back(line);
    }
}

void ClientConnection::sendLine(const std::string& line) {
    // The limit counts the line without its newline, so at most 1023 + 1 = 1024 bytes go out.
    if (line.size() > kMaxLine)
        throw ClientError("command line too long for the server (at most " + std::to_string(kMaxLine) +
                          " bytes), not sent: " + line.substr(0, 60) + "...");
    // The joined string lives until the end of this statement, so its data stays valid during
    // sendBytes.
    sendBytes((line + "\n").data(), line.size() + 1);
}

ClientConnection::Reply ClientConnection::command(const std::string& line) {
    sendLine(line);
    return readReply();
}
