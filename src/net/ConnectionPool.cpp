// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/ConnectionPool.h"

#include <memory>
#include <optional>

#include "core/Log.h"
#include "core/Thread.h"
#include "core/ThreadRoot.h"
#include "net/ServerSocket.h"
#include "net/Socket.h"

class ConnectionPool::Worker : public Thread {
public:
    explicit Worker(ConnectionPool& pool) : pool_(pool) {}

    void run() override { pool_.acceptAndServe(false); }

private:
    ConnectionPool& pool_;
};

ConnectionPool::ConnectionPool(ServerSocket& listener, Handler handler, const std::string& name, int kept)
    : listener_(listener), handler_(std::move(handler)), name_(name), kept_(kept) {}

void ConnectionPool::run() {
    listener_.setAcceptWait(kIdleSeconds);
    for (int i = 0; i < kept_; ++i) startThread();
    // (returns only for a thread that may end, which this one never is)
    for (;;) acceptAndServe(true);
}

void ConnectionPool::acceptAndServe(bool forever) {
    for (;;) {
        log(5, "waiting for request...");
        accepting_.fetch_add(1);
        std::unique_ptr<Socket> socket = listener_.acceptWithin();
        int stillAccepting = accepting_.fetch_sub(1) - 1;
        if (!socket) {
            if (!forever && mayEnd()) return;
            continue;
        }
        log(4, name_ + " " + std::to_string(accepted_.fetch_add(1) + 1) + " accepted");
        // Someone else waits for the next connection while this one is
        // served.
        if (stillAccepting == 0) startThread();
        serve(std::move(socket));
    }
}

void ConnectionPool::startThread() {
    threads_.fetch_add(1);
    auto* worker = new Worker(*this);
    if (worker->start() == 0) return;
    // Without a thread more the connections wait for one that is done.
    delete worker;
    threads_.fetch_sub(1);
    log(1, "ConnectionPool: no thread could be started");
}

bool ConnectionPool::mayEnd() {
    int n = threads_.load();
    while (n > kept_)
        if (threads_.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

void ConnectionPool::serve(std::unique_ptr<Socket> socket) {
    runLogged(handler_, *socket);
    debug("threads", "terminated");
    // Closed here, before the thread accepts the next connection; a close
    // that throws is no reason to end the thread either.
    if (std::optional<ThreadRoot::Failure> failure = ThreadRoot::run([&socket] { socket.reset(); }))
        log(1, failure->logLine());
}

void ConnectionPool::runLogged(const Handler& handler, Socket& socket) {
    if (std::optional<ThreadRoot::Failure> failure = ThreadRoot::run([&handler, &socket] { handler(socket); }))
        log(1, failure->logLine());
}
