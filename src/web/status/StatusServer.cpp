// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/StatusServer.h"

#include <memory>

#include "core/Exception.h"
#include "core/Log.h"
#include "net/ServerSocket.h"
#include "net/Socket.h"
#include "net/ConnectionPool.h"
#include "web/http/HTTPServer.h"

namespace {

std::atomic<int> listening{0};

}  // namespace

StatusServer::StatusServer(int port, const std::string& address) : port_(port), address_(address) {}

StatusServer::~StatusServer() = default;

int StatusServer::portInService() {
    return listening.load();
}

void StatusServer::run() {
    debug("StatusServer", "started");
    std::unique_ptr<ServerSocket> listener;
    try {
        listener.reset(new ServerSocket(port_, address_));
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        log(1, std::string("StatusServer: ") + e->message());
        return;
    }
    listening.store(listener->getPort());
    // Lives, with the listener, as long as the process. It keeps no threads
    // but this one: they would start after the daemon serves already.
    auto* pool = new ConnectionPool(*listener.release(), HTTPServer::handleWebPort, "Web connection", 0);
    try {
        pool->run();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        log(1, std::string("StatusServer: ") + e->message());
    }
}
