// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class ServerSocket;
class Socket;

// The threads that accept and serve the connections of one listening
// socket, kept for the next connection when one is done instead of a new
// thread each. Every thread of the pool waits in accept itself (the system
// hands each connection to one of them, so a connection goes to no other
// thread and nothing is handed over); a thread that takes a connection while
// none is left waiting starts another first, so a connection that lasts (a
// command session, a slow peer, a browser's connection between requests)
// never holds another up. A thread beyond the kept ones that waits
// kIdleSeconds without a connection ends; under no load the pool is back at
// those and the thread that runs it.
//
// Each thread is a thread root: whatever a handler throws is logged and ends
// only that connection. The socket is closed (Socket's half-close and drain)
// on the thread before it accepts the next one. A pool lives as long as the
// process.
class ConnectionPool {
public:
    using Handler = std::function<void(Socket&)>;

    // The command port's kept threads; the web port keeps none.
    static constexpr int kKeptThreads = 4;
    static constexpr int kIdleSeconds = 5;

    // name: how the log calls a connection ("Connection" + " " + n +
    // " accepted", at level 4); kept: the threads that never end.
    ConnectionPool(ServerSocket& listener, Handler handler, const std::string& name, int kept);
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Starts the kept threads and accepts and serves on the calling thread
    // too, for ever. A failing accept throws (Exception*, ServerSocket's).
    [[noreturn]] void run();

    // Runs handler on socket; whatever it throws is logged ("Exception: "
    // and its message, "Catched: " for anything else) and ends only this
    // connection.
    static void runLogged(const Handler& handler, Socket& socket);

    // The pool's own threads alive (the one that runs it not counted).
    int threads() const { return threads_.load(); }

private:
    class Worker;

    // Accepts and serves; returns (never for the thread that runs the
    // pool) when the thread is to end.
    void acceptAndServe(bool forever);
    void startThread();
    // True, and the thread counted off, when a thread beyond the kept ones
    // may end.
    bool mayEnd();
    void serve(std::unique_ptr<Socket> socket);

    ServerSocket& listener_;
    Handler handler_;
    std::string name_;
    int kept_;
    std::atomic<int> threads_{0};
    std::atomic<int> accepting_{0};
    std::atomic<long> accepted_{0};
};
