// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/StatusRequest.h"

#include "core/Exception.h"
#include "core/Log.h"
#include "net/Socket.h"
#include "web/status/StatusServer.h"

StatusRequest::StatusRequest(std::unique_ptr<Socket> socket, int n) : socket_(std::move(socket)), number_(n) {}

StatusRequest::~StatusRequest() = default;

void StatusRequest::run() {
    try {
        StatusServer::answer(*socket_);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        debugf("StatusServer", "Exception: %s", e->message());
    }
    debugf("StatusServer", "Status-Request %d terminated", number_);
}
