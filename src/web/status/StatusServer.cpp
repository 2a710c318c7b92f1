// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/StatusServer.h"

#include <memory>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "core/ThreadRoot.h"
#include "core/PrintWriter.h"
#include "net/ServerSocket.h"
#include "net/Socket.h"
#include "net/SocketReader.h"
#include "web/http/HTTPRequest.h"
#include "web/http/HTTPResponse.h"
#include "web/http/RequestHeadLimits.h"
#include "web/http/SocketByteSource.h"
#include "web/status/StatusRequest.h"

StatusServer::StatusServer(int port, const std::string& address) : port_(port), address_(address) {}

StatusServer::~StatusServer() = default;

std::string StatusServer::location(const std::string& address, int portNo) {
    std::string host = address.find(':') == std::string::npos ? address : "[" + address + "]";
    return "http://" + host + ":" + std::to_string(portNo) + "/status.html";
}

void StatusServer::answer(Socket& socket) {
    SocketByteSource source(*socket.getReader());
    RequestHeadLimits limits(source, kReadTimeoutSeconds);
    HTTPRequest request(limits);
    PrintWriter writer(socket.getFd());
    // The address the peer reached, never the Host it names: the redirect
    // leads nowhere but to this server.
    int port = Config::current().getActiveInt("portNo");
    HTTPResponse::movedPermanently(location(socket.getLocalAddress(), port))->send(writer);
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
    for (int n = 1;; ++n) {
        std::optional<ThreadRoot::Failure> failure = ThreadRoot::run([&listener, n] {
            std::unique_ptr<Socket> socket = listener->accept();
            debugf("StatusServer", "Status-Request %d accepted", n);
            // A thread that did not start still belongs to us and closes
            // its connection.
            auto* request = new StatusRequest(std::move(socket), n);
            if (request->start() != 0) delete request;
        });
        if (failure) debugf("StatusServer", "Exception: %s", failure->text.c_str());
    }
}
