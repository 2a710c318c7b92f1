// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>

class Socket;

// The two protocols a connection can speak, as handlers that the daemon
// sets once at start-up: the networking layer cannot reach the web server
// or the command session itself, which sit above it. A handler runs on the
// connection's thread and returns when it has finished with the socket; the
// socket stays with its owner.
class ConnectionHandlers {
public:
    using Handler = std::function<void(Socket&)>;

    // The web request handler (answers one request, and may hand the
    // connection to the command protocol).
    static void setHttp(Handler handler);
    // The command session: greeting and command loop over the socket.
    static void setCommand(Handler handler);

    // Run the handler; without one the connection is only closed.
    static void runHttp(Socket& socket);
    static void runCommand(Socket& socket);
};
