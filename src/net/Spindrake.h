// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

class Socket;

// The main port's connection dispatch, run on a thread of the
// ConnectionPool. It tells the two protocols of the port apart: a peer that
// speaks within 10 seconds is a web client; a silent one waits for the
// command protocol's greeting. A web request whose method is "KVXP" or
// "KVXPS" comes back here through startCommandProtocol or switchToSSL. The
// socket stays with the pool, which closes it afterwards.
class Spindrake {
public:
    static constexpr int kWaitForInputMs = 10000;

    // The dispatch of one connection; whatever it throws is logged and ends
    // only this connection.
    static void serve(Socket& socket);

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
    static void dispatch(Socket& socket);
};
