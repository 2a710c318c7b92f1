// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/StatusRequest.h"

#include "core/Log.h"
#include "core/ThreadRoot.h"
#include "net/Socket.h"
#include "web/status/StatusServer.h"

StatusRequest::StatusRequest(std::unique_ptr<Socket> socket, int n) : socket_(std::move(socket)), number_(n) {}

StatusRequest::~StatusRequest() = default;

void StatusRequest::run() {
    if (std::optional<ThreadRoot::Failure> failure = ThreadRoot::run([this] { StatusServer::answer(*socket_); }))
        debugf("StatusServer", "Exception: %s", failure->text.c_str());
    debugf("StatusServer", "Status-Request %d terminated", number_);
}
