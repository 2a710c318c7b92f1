// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "core/Thread.h"

class Socket;

// The thread of one accepted connection. It tells the two protocols of the
// port apart: a peer that speaks within 10 seconds is a web client; a
// silent one waits for the command protocol's greeting. A web request whose
// method is "KVXP" or "KVXPS" comes back here through startCommandProtocol
// or switchToSSL. Owns the socket, which is closed when the thread's object
// is deleted (after run returns).
class Spindrake : public Thread {
public:
    static constexpr int kWaitForInputMs = 10000;

    explicit Spindrake(std::unique_ptr<Socket> socket);
    ~Spindrake() override;

    void run() override;

    // The command session over the socket, reading on after the request
    // line when a web request handed the connection over.
    static void startCommandProtocol(Socket& socket);
    // The "KVXPS" switch: tells the client "SSL: not available", "SSL:
    // internal" or "SSL: JRE", switches to SSL unless it is switched off,
    // and runs the command session. Throws Exception* for a missing `SSL`
    // setting or a failed handshake.
    static void switchToSSL(Socket& socket);
    // The installation's certificate, configDir/ssl.pem, or "" (the
    // internal certificate) when there is none.
    static std::string certificateFile();

private:
    std::unique_ptr<Socket> socket_;
};
