// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/ConnectionHandlers.h"

#include <mutex>

#include "core/Log.h"

namespace {

// Stores the two protocol handlers and runs them on a socket. Setters and runners share
// handlersLock, but a runner holds it only while copying the handler, so a long session blocks no
// other connection and a handler may itself call runCommand without a deadlock.
std::mutex handlersLock;
ConnectionHandlers::Handler httpHandler;
ConnectionHandlers::Handler commandHandler;

// Taken by reference, so the handler is read only once the lock is held.
ConnectionHandlers::Handler copyOf(const ConnectionHandlers::Handler& handler) {
    std::lock_guard<std::mutex> guard(handlersLock);
    return handler;
}

void runOrClose(const ConnectionHandlers::Handler& handler, Socket& socket, const char* what) {
    // Calling an empty std::function would throw, hence the test.
    if (handler)
        handler(socket);
    else
        log(4, std::string("no ") + what + " handler: connection closed");
}

}  // namespace

void ConnectionHandlers::setHttp(Handler handler) {
    std::lock_guard<std::mutex> guard(handlersLock);
    httpHandler = std::move(handler);
}

void ConnectionHandlers::setCommand(Handler handler) {
    std::lock_guard<std::mutex> guard(handlersLock);
    commandHandler = std::move(handler);
}

void ConnectionHandlers::runHttp(Socket& socket) {
    runOrClose(copyOf(httpHandler), socket, "HTTP");
}

void ConnectionHandlers::runCommand(Socket& socket) {
    runOrClose(copyOf(commandHandler), socket, "command protocol");
}
