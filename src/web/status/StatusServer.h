// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <string>

#include "core/Thread.h"

// The optional second port, the web port: it serves the whole web
// interface, plain or over TLS, and speaks nothing but HTTP, so a browser's
// connection that stays silent is never greeted as a command client. One
// thread of its own, started by Status::start, accepts for the life of the
// process and answers each connection on a thread of the ConnectionPool,
// like a connection to the main port, so that a peer that sends nothing or
// sends slowly holds only itself; a request that fails is logged.
class StatusServer : public Thread {
public:
    // Listens on port at address (Config's listenAddress: "" for all).
    StatusServer(int port, const std::string& address);
    ~StatusServer() override;

    void run() override;

    // The web port once it listens (the port read at start, even when a
    // reload names another); 0 before and without one.
    static int portInService();

private:
    int port_;
    std::string address_;
};
