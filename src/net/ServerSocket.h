#pragma once

#include <memory>

#include "core/UniqueFd.h"

class Socket;

// The listening TCP socket of the daemon (IPv4, any local address). The
// constructor binds with address reuse, retrying while the port is busy,
// and listens with a backlog of kBacklog. Owns its descriptor.
class ServerSocket {
public:
    static constexpr int kBindAttempts = 600;
    static constexpr int kBindPauseMs = 1000;
    // Room for a burst of connections: with only a few, a burst of clients
    // waits out the kernel's connect retries of a second and more.
    static constexpr int kBacklog = 511;

    // Throws Exception* "socket() failed", "cannot bind socket to port " +
    // port after the last attempt, or "listen() failed". Port 0 takes a
    // free port (getPort() tells which).
    explicit ServerSocket(int port, int attempts = kBindAttempts, int pauseMs = kBindPauseMs);
    ~ServerSocket();
    ServerSocket(const ServerSocket&) = delete;
    ServerSocket& operator=(const ServerSocket&) = delete;

    // Waits for the next connection. A connection the peer gave up before it
    // was taken, and a short lack of descriptors or memory, are waited out;
    // any other failure throws "accept() failed on port " + port.
    std::unique_ptr<Socket> accept();

    int getPort() const { return port_; }
    int getFd() const { return fd_.get(); }

private:
    void bindWithRetries(int attempts, int pauseMs);

    int port_;
    UniqueFd fd_;
};
