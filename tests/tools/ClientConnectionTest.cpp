// SPDX-License-Identifier: GPL-2.0-or-later
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <vector>

#include "ClientConnection.h"
#include "core/File.h"
#include "core/UniqueFd.h"
#include "support/Reap.h"

namespace {

size_t openDescriptors() {
    std::vector<std::string> names;
    File::listNames("/proc/self/fd", names);
    return names.size();
}

// A loopback listener that takes connections and ends each without a
// greeting. The first reads the client's request line; for an SSL client
// it then answers with text that is no TLS and waits for the client to
// hang up. The later ones end at once.
class SilentServer {
public:
    SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        struct sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_.get(), 5) == 0 &&
            ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    int port() const { return port_; }
    // Serves count connections on a thread of its own.
    std::thread serve(int count, bool ssl) {
        return std::thread([this, count, ssl] {
            for (int n = 0; n < count; ++n) {
                // A client that does not come (again), or keeps its socket
                // after failing, would hold these waits; a bound lets the
                // test report that instead.
                if (!testwait::readableWithin(fd_.get(), 30)) return;
                UniqueFd peer(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (n > 0) continue;
                struct timeval bound = {10, 0};
                ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
                char c = 0;
                while (::recv(peer.get(), &c, 1, 0) == 1 && c != '\n') {
                }
                if (!ssl) continue;
                const char answer[] = "no TLS here\r\n\r\n";
                ::send(peer.get(), answer, sizeof answer - 1, MSG_NOSIGNAL);
                char chunk[4096];
                while (::recv(peer.get(), chunk, sizeof chunk, 0) > 0) {
                }
            }
        });
    }

private:
    UniqueFd fd_;
    int port_ = -1;
};

}  // namespace

// A constructor that throws leaves no socket (and, under the leak checker,
// no SSL object) behind.
TEST(ClientConnection, AFailedStartLeavesNothingOpen) {
    struct Case {
        bool ssl;
        int connections;  // a plain connection tries again once
        const char* error;
    } cases[] = {{true, 1, "SSL handshake with the server failed"}, {false, 2, "the server closed the connection"}};
    for (const Case& c : cases) {
        SilentServer server;
        ASSERT_GT(server.port(), 0);
        size_t before = openDescriptors();
        std::thread serving = server.serve(c.connections, c.ssl);
        std::string error = "<no exception>";
        try {
            ClientConnection connection("127.0.0.1", server.port(), c.ssl);
        } catch (const ClientError& e) {
            error = e.what();
        }
        serving.join();
        EXPECT_EQ(error, c.error) << (c.ssl ? "ssl" : "plain");
        EXPECT_EQ(openDescriptors(), before) << (c.ssl ? "ssl" : "plain");
    }
}
