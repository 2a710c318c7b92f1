/*
 * Answers connections on a second port with a redirect to the status page on the main port. run()
 * opens the listening socket once, then accepts, answers and closes one connection at a time on
 * its own thread. answer() parses the request head through a time-limited source and sends the
 * redirect whose target location() builds. An Exception thrown while serving ends that request
 * only; one thrown while opening the socket ends run().
 */
#include "web/StatusServer.h"

#include <memory>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "core/PrintWriter.h"
#include "net/ServerSocket.h"
#include "net/Socket.h"
#include "net/SocketReader.h"
#include "web/HTTPRequest.h"
#include "web/HTTPResponse.h"
#include "web/RequestHeadLimits.h"
#include "web/SocketByteSource.h"

StatusServer::StatusServer(int port, const std::string& address) : port_(port), address_(address) {}

StatusServer::~StatusServer() = default;

std::string StatusServer::location(const std::string& host, int portNo) {
    return "http://" + host + ":" + std::to_string(portNo) + "/status.html";
}

void StatusServer::answer(Socket& socket) {
    // One thread serves the port: a peer that sends nothing, or a byte at a
    // time, or an endless head, must not hold it.
    SocketByteSource source(*socket.getReader());
    RequestHeadLimits limits(source, kReadTimeoutSeconds);
    HTTPRequest request(limits);
    Config* config = Config::instance();
    // Thrown as a pointer like the other exceptions here; the catch in run() takes ownership, logs
    // it and goes on to the next connection.
    if (config == nullptr) throw new Exception("portNo does not exist");
    PrintWriter writer(socket.getFd());
    HTTPResponse::movedPermanently(location(request.host(), config->getActiveInt("portNo")))->send(writer);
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
        try {
            std::unique_ptr<Socket> socket = listener->accept();
            debugf("StatusServer", "Status-Request %d accepted", n);
            answer(*socket);
            // Destroys the socket before the next line, so that "terminated" is logged only once
            // this connection is done with.
            socket.reset();
            debugf("StatusServer", "Status-Request %d terminated", n);
        } catch (Exception* e) {
            ExceptionPtr owned(e);
            debugf("StatusServer", "Exception: %s", e->message());
        }
    }
}
