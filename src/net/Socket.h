// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <sys/socket.h>

#include "core/String.h"

class InputStream;
class SocketReader;

// One accepted connection. It owns its descriptor, a buffered reader for
// request parsing and an input stream for command lines and bulk data, and
// writes with a time-out: a peer that takes nothing for 60 seconds has its
// connection shut down, so the next read ends the session.
//
// Closing (the destructor) half-closes the connection and drains what the
// peer still sends, so that it receives the last reply before the
// descriptor is closed: up to 10 seconds per wait, at most 1 MiB and 30
// seconds in all, so a peer that keeps sending cannot hold the thread.
class Socket {
public:
    static constexpr int kWriteTimeoutSeconds = 60;
    static constexpr int kDrainWaitMs = 10000;
    static constexpr long kDrainMaxBytes = 1L << 20;
    static constexpr int kDrainMaxSeconds = 30;

    explicit Socket(int fd);
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Writes all bytes; an interrupted write is repeated, another failure
    // ends the loop and marks the connection broken. Returns the bytes
    // written.
    virtual int write(const char* buffer, int length);
    int write(const char* text);
    int write(const std::string& text) { return write(text.data(), static_cast<int>(text.size())); }

    // The peer's address as text, asked for on the first call; "unknown"
    // when the system cannot tell.
    const String& getPeerName();
    // The address of this end of the connection, the one the peer reached,
    // as text (an IPv4 address that came to an IPv6 socket in its IPv4
    // form); "" when the system cannot tell.
    std::string getLocalAddress() const;
    // The peer's port, or -1.
    int getPeerPort() const;
    // The port of this end, the one the peer reached, or -1.
    int getLocalPort() const;

    // True once a write failed or timed out: nothing more reaches the peer,
    // so a session reads no further commands either.
    bool isBroken() const { return broken_.load(); }

    SocketReader* getReader() const { return reader_.get(); }
    InputStream* getInputStream() const { return in_.get(); }
    int getFd() const { return fd_; }

    // Drops the rest of the line the reader stands in (up to and including
    // its newline) and hands the bytes after it to the input stream, so that
    // a session that starts after a request line reads on where it ended.
    void continueAfterRequestLine();

protected:
    struct NoStreams {};
    // A socket whose subclass sets up its own input stream.
    Socket(int fd, NoStreams);
    void setInputStream(std::unique_ptr<InputStream> in);
    void deleteInputStream();
    // Hands the descriptor to a socket that takes the connection over; this
    // one then closes nothing.
    int releaseFd();
    void markBroken() { broken_.store(true); }

private:
    // The peer's address or this end's; false when the system cannot tell.
    bool addressOf(bool peer, struct sockaddr_storage& address) const;
    void setWriteTimeout();
    void drainAndClose();

    int fd_;
    std::unique_ptr<SocketReader> reader_;
    std::unique_ptr<InputStream> in_;
    String peerName_;
    std::atomic<bool> broken_{false};

    friend class SSLSocket;
};
