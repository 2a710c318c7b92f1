// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/ConnectionPool.h"

#include <exception>
#include <string>

#include "core/Exception.h"
#include "core/Log.h"
#include "core/Thread.h"
#include "net/Socket.h"

class ConnectionPool::Worker : public Thread {
public:
    explicit Worker(ConnectionPool& pool) : pool_(pool) {}

    void run() override {
        Work work;
        while (pool_.take(work)) serve(work);
    }

private:
    ConnectionPool& pool_;
};

ConnectionPool& ConnectionPool::instance() {
    // Lives as long as the process: its threads never end with it.
    static auto* pool = new ConnectionPool();
    return *pool;
}

void ConnectionPool::start() {
    for (int i = 0; i < kKeptThreads; ++i) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++threads_;
        }
        if (!startThread()) return;
    }
}

void ConnectionPool::submit(std::unique_ptr<Socket> socket, Handler handler) {
    Socket* mine = socket.get();
    {
        std::lock_guard<std::mutex> guard(lock_);
        queue_.push_back(Work{std::move(socket), std::move(handler)});
        // Every idle thread takes one connection; one more needs a thread.
        if (queue_.size() <= static_cast<size_t>(idle_)) {
            ready_.notify_one();
            return;
        }
        ++threads_;
    }
    if (startThread()) return;
    // A connection no thread will take is closed, unless a thread that
    // became idle meanwhile has taken it.
    Work dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (it->socket.get() == mine) {
                dropped = std::move(*it);
                queue_.erase(it);
                break;
            }
    }
    if (dropped.socket) log(1, "ConnectionPool: no thread for a connection; it is closed");
}

bool ConnectionPool::startThread() {
    auto* worker = new Worker(*this);
    if (worker->start() == 0) return true;
    delete worker;
    std::lock_guard<std::mutex> guard(lock_);
    --threads_;
    return false;
}

bool ConnectionPool::take(Work& work) {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        if (!queue_.empty()) {
            work = std::move(queue_.front());
            queue_.pop_front();
            return true;
        }
        ++idle_;
        bool woken = ready_.wait_for(guard, std::chrono::seconds(kIdleSeconds), [this] { return !queue_.empty(); });
        --idle_;
        if (!woken && threads_ > kKeptThreads) {
            --threads_;
            return false;
        }
    }
}

void ConnectionPool::serve(Work& work) {
    runLogged(work.handler, *work.socket);
    debug("threads", "terminated");
    // Closed here, before the thread takes the next connection; a close
    // that throws is no reason to end the thread either.
    try {
        work.socket.reset();
    } catch (...) {
        log(1, "Catched: unknown exception while closing a connection");
    }
    work.handler = nullptr;
}

void ConnectionPool::runLogged(const Handler& handler, Socket& socket) {
    try {
        handler(socket);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        log(1, std::string("Exception: ") + e->message());
    } catch (const std::exception& e) {
        log(1, std::string("Catched: ") + e.what());
    } catch (...) {
        // Whatever a handler throws ends only this connection.
        log(1, "Catched: unknown exception");
    }
}

int ConnectionPool::threads() {
    std::lock_guard<std::mutex> guard(lock_);
    return threads_;
}

int ConnectionPool::idle() {
    std::lock_guard<std::mutex> guard(lock_);
    return idle_;
}
