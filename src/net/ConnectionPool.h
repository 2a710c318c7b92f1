// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class Socket;

// The threads that serve connections, kept for the next connection when one
// is done instead of a new thread each. A connection goes to an idle thread,
// or to a new one when none is idle, so a connection that lasts (a command
// session, a slow peer, a browser's connection between requests) never holds
// another up. A thread idle for kIdleSeconds ends unless it is one of the
// kKeptThreads; under no load the daemon is back at those.
//
// Each thread is a thread root: whatever a handler throws is logged and ends
// only that connection. The socket is closed (Socket's half-close and drain)
// on the thread before it takes the next connection.
class ConnectionPool {
public:
    using Handler = std::function<void(Socket&)>;

    static constexpr int kKeptThreads = 4;
    static constexpr int kIdleSeconds = 5;

    static ConnectionPool& instance();

    // Starts the kept threads; at start-up, before the first connection.
    void start();
    // Serves socket with handler on a pool thread. When no thread can be
    // started for it, the connection is closed.
    void submit(std::unique_ptr<Socket> socket, Handler handler);

    // Runs handler on socket; whatever it throws is logged ("Exception: "
    // and its message, "Catched: " for anything else) and ends only this
    // connection.
    static void runLogged(const Handler& handler, Socket& socket);

    // Threads of the pool alive, and of those the ones waiting for work.
    int threads();
    int idle();

private:
    struct Work {
        std::unique_ptr<Socket> socket;
        Handler handler;
    };
    class Worker;

    ConnectionPool() = default;
    // The next connection for the calling thread; false when it is to end.
    bool take(Work& work);
    // A new thread of the pool (counted already); false when none started.
    bool startThread();
    // Runs one connection and closes it.
    static void serve(Work& work);

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Work> queue_;
    int threads_ = 0;
    int idle_ = 0;
};
