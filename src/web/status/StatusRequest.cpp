// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/StatusRequest.h"

#include <exception>
#include <string>

#include "core/Exception.h"
#include "core/Log.h"
#include "net/Socket.h"
#include "web/http/HTTPServer.h"

// Hands the owned socket to the web port's handler and turns what that throws into a log line, so
// a failed request still reaches the closing debug line.
StatusRequest::StatusRequest(std::unique_ptr<Socket> socket, int n) : socket_(std::move(socket)), number_(n) {}

StatusRequest::~StatusRequest() = default;

void StatusRequest::run() {
    try {
        HTTPServer::handleWebPort(*socket_);
    } catch (Exception* e) {
        // Exceptions are thrown as pointers here; owned holds it until its message is logged.
        ExceptionPtr owned(e);
        debugf("StatusServer", "Exception: %s", e->message());
    } catch (const std::exception& e) {
        log(1, std::string("Catched: ") + e.what());
    } catch (...) {
        // whatever a request throws ends only its connection
        log(1, "Catched: unknown exception");
    }
    debugf("StatusServer", "Status-Request %d terminated", number_);
}
