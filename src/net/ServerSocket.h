// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <sys/socket.h>

#include "core/UniqueFd.h"

class Socket;

// A listening TCP socket of the daemon: on one address given, or on every
// address of both families (one IPv6 socket that takes IPv4 connections as
// well; IPv4 alone on a machine without IPv6). The constructor binds with
// address reuse, retrying while the port is busy, and listens with a
// backlog of kBacklog. Owns its descriptor.
class ServerSocket {
public:
    static constexpr int kBindAttempts = 600;
    static constexpr int kBindPauseMs = 1000;
    // Room for a burst of connections: with only a few, a burst of clients
    // waits out the kernel's connect retries of a second and more.
    static constexpr int kBacklog = 511;

    // address: an IPv4 or IPv6 address to listen on only, or "" for all.
    // Throws Exception* "invalid listen address <" + address + ">",
    // "socket() failed", "cannot bind socket to port " + port (followed by
    // " on " + address for one address) after the last attempt, or
    // "listen() failed". Port 0 takes a free port (getPort() tells which).
    explicit ServerSocket(int port, const std::string& address = "", int attempts = kBindAttempts,
                          int pauseMs = kBindPauseMs);
    ~ServerSocket();
    ServerSocket(const ServerSocket&) = delete;
    ServerSocket& operator=(const ServerSocket&) = delete;

    // Waits for the next connection. A connection the peer gave up before it
    // was taken, and a short lack of descriptors or memory, are waited out;
    // any other failure throws "accept() failed on port " + port.
    std::unique_ptr<Socket> accept();
    // The same, but null when no connection came within the listener's
    // wait (setAcceptWait).
    std::unique_ptr<Socket> acceptWithin();
    // How long acceptWithin waits; every thread that accepts here may wait
    // at once, and the system hands each connection to one of them.
    void setAcceptWait(int seconds);

    int getPort() const { return port_; }
    int getFd() const { return fd_.get(); }

private:
    // The socket for address_; for every address, IPv4 alone when the
    // machine has no IPv6.
    void open();
    void bindWithRetries(int attempts, int pauseMs);
    // The socket is the IPv6 one for every address, which may give way to
    // IPv4 alone; never an IPv4 socket already, which would fall back to
    // itself without end, nor an address given.
    bool mayFallBack() const;
    // Listens on every IPv4 address instead (a machine without IPv6).
    void fallBackToIPv4();
    // The next connection; null after the accept wait when timed is set.
    std::unique_ptr<Socket> acceptNext(bool timed);

    int port_;
    std::string text_;
    struct sockaddr_storage address_;
    UniqueFd fd_;
    bool acceptWait_ = false;
};
