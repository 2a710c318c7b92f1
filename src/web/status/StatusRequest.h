// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "core/Thread.h"

class Socket;

// One connection to the web port, on a thread of its own like a connection
// to the main port, so that a peer that sends nothing or sends slowly holds
// only itself. Owns the socket, which is closed when the
// thread's object is deleted (after run returns). A request that fails is
// logged as a class debug line.
class StatusRequest : public Thread {
public:
    // n: the request's number for the log.
    StatusRequest(std::unique_ptr<Socket> socket, int n);
    ~StatusRequest() override;

    void run() override;

private:
    std::unique_ptr<Socket> socket_;
    int number_;
};
