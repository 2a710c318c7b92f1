#pragma once

#include <memory>
#include <string>

#include "core/Thread.h"

class ServerSocket;
class Socket;

// The optional second port: every request on it is answered with a
// permanent redirect to the status page on the main port. One thread of
// its own, started by Status::start, serving one request after another for
// the life of the process; a request that fails is logged and the next one
// is served.
class StatusServer : public Thread {
public:
    // The time a request's head may take to arrive, all of it.
    static constexpr int kReadTimeoutSeconds = 10;

    // Listens on port at address (Config's listenAddress: "" for all).
    StatusServer(int port, const std::string& address);
    ~StatusServer() override;

    void run() override;

    // The status page on the main port for a request with that Host value.
    static std::string location(const std::string& host, int portNo);

private:
    void answer(Socket& socket);

    int port_;
    std::string address_;
};
