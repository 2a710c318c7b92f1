// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <csignal>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "engine/commands/ServerPro.h"
#include "engine/steps/ToolTimeouts.h"
#include "engine/writers/WriterTable.h"
#include "net/Socket.h"
#include "protocol/ProtocolTestSupport.h"
#include "spool/ServiceWait.h"
#include "spool/Session.h"
#include "spool/Store.h"

namespace enginetest {

// Limits of a second for every tool wait (and a blank without its
// estimate): a step gives a hung tool up at once.
inline ToolTimeouts shortToolTimeouts() {
    ToolTimeouts limits;
    limits.recorder = 1;
    limits.tool = 1;
    limits.leadOut = 1;
    limits.blankEstimates = 0;
    return limits;
}

// One writer entry for the length of a test: reserved for the calling
// thread (unless asked to stay free) with a fresh medium record, and free
// and cleared again at the end, whatever the test or the code under test
// did with it in between. Declared after the server's piece, it is freed
// first: a session that ends with the server then never waits for a writer
// still marked as writing.
class WriterEntryGuard {
public:
    enum Hold { RESERVE, LEAVE_FREE };

    explicit WriterEntryGuard(Hold hold = RESERVE, int index = 0) : index_(index) {
        clear();
        if (hold == LEAVE_FREE) return;
        entry().ownerThread = ::pthread_self();
        entry().state = WriterEntry::RESERVED;
    }
    ~WriterEntryGuard() { clear(); }
    WriterEntryGuard(const WriterEntryGuard&) = delete;
    WriterEntryGuard& operator=(const WriterEntryGuard&) = delete;

    WriterEntry& entry() const { return WriterTable::entry(index_); }
    MediumInfo& medium() const { return entry().medium; }

private:
    void clear() const {
        WriterEntry& e = entry();
        e.state = WriterEntry::FREE;
        e.ownerThread = 0;
        e.medium.reset();
        e.burnFreeCapable = 1;
    }

    int index_;
};

// A command server on one end of a local socket pair; the test reads what
// it sent at the other end. Read on request, received() hands over what has
// come so far; read along, a thread takes everything in as it comes (for
// more than the pair buffers) and finish() hands it over. Build it after
// the configuration is loaded.
class ServerOnSocketPair {
public:
    enum Reading { ON_REQUEST, ALONG };

    explicit ServerOnSocketPair(Reading reading = ON_REQUEST) {
        // a reply to a client that has gone must not end the test program
        ::signal(SIGPIPE, SIG_IGN);
        socket_ = std::make_unique<Socket>(connection_.server);
        server_ = std::make_unique<ServerPro>(*socket_);
        if (reading == ALONG) reader_ = std::thread([this] { readAlong(); });
    }
    ~ServerOnSocketPair() { finish(); }
    ServerOnSocketPair(const ServerOnSocketPair&) = delete;
    ServerOnSocketPair& operator=(const ServerOnSocketPair&) = delete;

    ServerPro& server() const { return *server_; }
    // The client's end, for what the test sends the server.
    int client() const { return connection_.client; }
    // Everything the server has written since the last call (read on
    // request only).
    std::string received() const { return connection_.received(); }

    // Ends the server and its connection; what the client got and has not
    // been handed yet.
    std::string finish() {
        if (!socket_) return "";
        server_.reset();
        if (!reader_.joinable()) {
            std::string rest = received();
            connection_.closeClient();  // the socket's close waits for the client's end
            socket_.reset();
            return rest;
        }
        socket_.reset();
        reader_.join();
        connection_.closeClient();
        return std::move(along_);
    }

private:
    void readAlong() {
        char chunk[65536];
        for (;;) {
            ssize_t n = ::read(connection_.client, chunk, sizeof chunk);
            if (n <= 0) break;
            along_.append(chunk, static_cast<size_t>(n));
        }
        // the socket's close waits for the client's end
        ::shutdown(connection_.client, SHUT_WR);
    }

    protocoltest::Connection connection_;
    std::unique_ptr<Socket> socket_;
    std::unique_ptr<ServerPro> server_;
    std::thread reader_;
    std::string along_;
};

// What the engine's steps run in: a server on a socket pair with a new
// spool session "s1" of alice's in a store of the configuration, and writer
// 0 held by the test's thread. Build it after the configuration is loaded.
class ServerWithSession {
public:
    explicit ServerWithSession(Config& config) : store_(config) { openSession("s1"); }

    ServerPro& server() const { return served_.server(); }
    std::string received() const { return served_.received(); }
    int client() const { return served_.client(); }
    WriterEntry& entry() const { return writer_.entry(); }
    MediumInfo& medium() const { return writer_.medium(); }
    // Gives the server a new session in place of the one it has.
    void openSession(const std::string& id) {
        ServerPro& server = served_.server();
        server.setSession(std::unique_ptr<Session>(
            store_.createSession(&server, server.connectionNumber(), ServiceWait(), "alice", id, true)));
    }

private:
    Store store_;
    ServerOnSocketPair served_;
    WriterEntryGuard writer_;
};

}  // namespace enginetest
