// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "core/Thread.h"

class ServerSocket;
class Socket;

// The optional second port: every request on it is answered with a
// permanent redirect to the status page on the main port, at the address
// the peer reached. One thread of its own, started by Status::start,
// accepts for the life of the process and answers each connection on a
// thread of its own (StatusRequest); a request that fails is logged.
class StatusServer : public Thread {
public:
    // The time a request's head may take to arrive, all of it.
    static constexpr int kReadTimeoutSeconds = 10;

    // Listens on port at address (Config's listenAddress: "" for all).
    StatusServer(int port, const std::string& address);
    ~StatusServer() override;

    void run() override;

    // The status page on the main port at address (an IPv6 address goes in
    // brackets).
    static std::string location(const std::string& address, int portNo);
    // Reads the request within kReadTimeoutSeconds and the head limits and
    // answers it. Throws Exception* for a request that cannot be read.
    static void answer(Socket& socket);

private:
    int port_;
    std::string address_;
};
