// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/Spindrake.h"

#include <string>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/Log.h"
#include "net/ConnectionHandlers.h"
#include "net/ConnectionPool.h"
#include "net/SSLSocket.h"
#include "net/Socket.h"
#include "net/SocketReader.h"

void Spindrake::serve(Socket& socket) {
    ConnectionPool::runLogged(dispatch, socket);
}

void Spindrake::dispatch(Socket& socket) {
    SocketReader* reader = socket.getReader();
    if (reader != nullptr && reader->waitForInput(kWaitForInputMs))
        ConnectionHandlers::runHttp(socket);
    else
        startCommandProtocol(socket);
}

void Spindrake::startCommandProtocol(Socket& socket) {
    // This has to come before the session, which would otherwise miss bytes that the reader has
    // already buffered.
    socket.continueAfterRequestLine();
    ConnectionHandlers::runCommand(socket);
}

void Spindrake::switchToSSL(Socket& socket) {
    if (!Config::current().getActiveBoolean("SSL")) {
        socket.write("SSL: not available\n");
        startCommandProtocol(socket);
        return;
    }
    log(3, "Switching to SSL...");
    std::string certFile = certificateFile();
    bool installed = !certFile.empty();
    socket.write(installed ? "SSL: JRE\n" : "SSL: internal\n");
    // the handshake follows the status line; nothing sent earlier belongs to it
    if (SocketReader* reader = socket.getReader()) reader->takeUnread();
    SSLSocket ssl(socket, certFile);
    log(3, installed ? "JRE SSL_accept OK" : "SSL_accept OK");
    ConnectionHandlers::runCommand(ssl);
}

std::string Spindrake::certificateFile() {
    Config* config = Config::instance();
    if (config == nullptr) return "";
    File certFile(config->configDir().str().c_str(), "ssl.pem");
    return File::exists(certFile.str()) ? certFile.str() : "";
}
