// SPDX-License-Identifier: GPL-2.0-or-later
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/Exception.h"
#include "net/InputStream.h"
#include "net/ServerSocket.h"
#include "net/Socket.h"
#include "net/SocketAddress.h"
#include "net/SocketReader.h"
#include "support/Reap.h"
#include "support/FreePort.h"
#include "support/ThrownMessage.h"

namespace {

int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The IPv6 counterpart of connectTo: it reaches only a listener that takes ::1, with the same -1
// on failure and the same ownership of the descriptor.
int connectTo6(int port) {
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in6 address = {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the end of input (or a limit for a hung peer); the bytes read.
std::string readAll(int fd) {
    std::string text;
    testwait::readToEnd(fd, text, testwait::after(60));
    return text;
}

// A listening socket on any address, holding a port.
int holdPort(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    // The wildcard address makes this socket collide with a ServerSocket that is given no address,
    // which also wants the port on every address.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 5) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Port 0 has the system pick a free port, and getPort must report the number chosen, not 0. Both
// the listening and the accepted descriptor must carry the close-on-exec flag, or a program
// started later would inherit them.
TEST(ServerSocket, AcceptsLoopbackConnectionsCloseOnExec) {
    ServerSocket server(0);
    ASSERT_GT(server.getPort(), 0);
    EXPECT_NE(::fcntl(server.getFd(), F_GETFD) & FD_CLOEXEC, 0);
    int client = connectTo(server.getPort());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(testwait::readableWithin(server.getFd(), 60));
    std::unique_ptr<Socket> socket = server.accept();
    EXPECT_NE(::fcntl(socket->getFd(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(socket->getPeerName().str(), "127.0.0.1");
    EXPECT_GT(socket->getPeerPort(), 0);
    EXPECT_EQ(socket->write("hello\n"), 6);
    ::shutdown(client, SHUT_WR);
    // Destroying the Socket drains its input until the peer ends it. The client's SHUT_WR above
    // has already supplied that end, so this returns while the client can still read the reply.
    socket.reset();
    EXPECT_EQ(readAll(client), "hello\n");
    ::close(client);
}

// A listening socket of both families sees an IPv4 peer as ::ffff:a.b.c.d;
// it is written and judged as a.b.c.d.
TEST(SocketAddress, MappedIPv4IsTheIPv4AddressAndListenAddressesParse) {
    struct sockaddr_storage mapped = {};
    // A view into mapped, not a copy: the second inet_pton below changes only the address bytes,
    // and the family and port set here stay in force.
    auto& in6 = reinterpret_cast<struct sockaddr_in6&>(mapped);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(4711);
    ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &in6.sin6_addr), 1);
    EXPECT_EQ(SocketAddress::text(mapped), "127.0.0.1");
    EXPECT_EQ(SocketAddress::unmapped(mapped).ss_family, AF_INET);
    EXPECT_EQ(SocketAddress::port(SocketAddress::unmapped(mapped)), 4711);
    ASSERT_EQ(::inet_pton(AF_INET6, "::1", &in6.sin6_addr), 1);
    EXPECT_EQ(SocketAddress::text(mapped), "::1");
    for (const char* local : {"127.0.0.1", "::1"}) EXPECT_TRUE(SocketAddress::isLocalHost(local)) << local;
    // Only the two exact texts count as local. The mapped form is refused here, so a peer address
    // has to go through SocketAddress::text first, which turns it into 127.0.0.1.
    for (const char* other : {"127.0.0.2", "::ffff:127.0.0.1", "unknown", ""})
        EXPECT_FALSE(SocketAddress::isLocalHost(other)) << other;

    struct Case {
        const char* text;
        int family;  // 0: refused
    };
    // An empty text yields the IPv6 family, used to listen on both families. Brackets are accepted
    // only as a pair around an address; host names, shortened IPv4 and a port suffix are refused.
    const Case cases[] = {{"", AF_INET6},          {"127.0.0.1", AF_INET}, {"::1", AF_INET6},  {"[::1]", AF_INET6},
                          {"0.0.0.0", AF_INET},    {"localhost", 0},       {"1.2.3", 0},       {"[::1", 0},
                          {"127.0.0.1:80", 0},     {"[]", 0}};
    for (const Case& c : cases) {
        // Left uninitialised, so its family is examined only for the texts that listening accepts.
        struct sockaddr_storage address;
        EXPECT_EQ(SocketAddress::listening(c.text, 80, address), c.family != 0) << c.text;
        if (c.family != 0) {
            EXPECT_EQ(address.ss_family, c.family) << c.text;
        }
    }
    // A bad address ends construction with an exception that quotes the text; the socket does not
    // fall back to listening everywhere.
    EXPECT_EQ(thrownMessage([] { ServerSocket bad(0, "localhost"); }), "invalid listen address <localhost>");
}

// Every address of both families by default, the one address given else;
// each peer is named by its own address.
TEST(ServerSocket, ListensOnBothFamiliesOrOnTheOneAddressGiven) {
    if (!hasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address ::1";
    struct Case {
        const char* address;
        bool takesIPv4;
        bool takesIPv6;
    };
    for (const Case& c : {Case{"", true, true}, Case{"127.0.0.1", true, false}, Case{"::1", false, true}}) {
        SCOPED_TRACE(c.address);
        ServerSocket server(0, c.address);
        // the peer closes first, so the accepted socket's closing drain ends
        auto peerOf = [&](int client) {
            std::unique_ptr<Socket> accepted = server.accept();
            ::close(client);
            // The name is copied into the returned string before accepted is destroyed, and its
            // drain then finds the client already closed.
            return accepted->getPeerName().str();
        };
        int v4 = connectTo(server.getPort());
        // On loopback a family that is not listened on is refused at once, so connectTo returns -1
        // and no accept is tried, which would otherwise block.
        EXPECT_EQ(v4 >= 0, c.takesIPv4);
        if (v4 >= 0) {
            EXPECT_EQ(peerOf(v4), "127.0.0.1");
        }
        int v6 = connectTo6(server.getPort());
        EXPECT_EQ(v6 >= 0, c.takesIPv6);
        if (v6 >= 0) {
            EXPECT_EQ(peerOf(v6), "::1");
        }
    }
}

TEST(ServerSocket, BusyPortIsRetriedAndFinallyRefused) {
    int port;
    {
        // The probe only finds a free port number; its scope must end before holdPort can bind the
        // same number.
        ServerSocket probe(0);
        port = probe.getPort();
    }
    int holder = holdPort(port);
    ASSERT_GE(holder, 0);
    // The holder keeps the port during this whole call, so each attempt fails and the constructor
    // must give up with the port in its message.
    EXPECT_EQ(thrownMessage([&] { ServerSocket busy(port, "", 3, 10); }),
              "cannot bind socket to port " + std::to_string(port));

    // Frees the port after 300 ms from a second thread, because the constructor below keeps this
    // one busy until its bind succeeds.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(holder);
    });
    ServerSocket bound(port, "", 600, 50);
    release.join();
    EXPECT_EQ(bound.getPort(), port);
}

// A Unix socket pair has no IP address or port, which gives the name "unknown" and the port -1.
// The Socket owns fd[0]; the test closes fd[1] itself, before the Socket is destroyed, so that the
// drain ends.
TEST(Socket, UnknownPeerOfALocalConnection) {
    int fd[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0);
    Socket socket(fd[0]);
    EXPECT_EQ(socket.getPeerName().str(), "unknown");
    EXPECT_EQ(socket.getPeerPort(), -1);
    ::close(fd[1]);
}

TEST(Socket, ClosingHalfClosesAndDrainsUntilThePeerCloses) {
    int fd[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0);
    // On the heap, so that the destructor can be run at a chosen moment on another thread.
    auto* socket = new Socket(fd[0]);
    socket->write("last reply\n");
    std::atomic<bool> closed{false};
    // The destructor blocks until fd[1] is closed, which this test does only later; deleting on
    // the main thread would stall it.
    std::thread closer([&] {
        delete socket;
        closed = true;
    });
    // the peer sees the end of the server's data while the server still
    // takes what the peer sends
    EXPECT_EQ(readAll(fd[1]), "last reply\n");
    // readAll has seen the end of the data, yet fd[1] is still open, so the destructor cannot have
    // returned.
    EXPECT_FALSE(closed);
    std::string late(100000, 'x');
    // With the other end fully closed this write would fail; the full count of 100000 shows that
    // only the sending direction was shut.
    EXPECT_EQ(::write(fd[1], late.data(), late.size()), static_cast<ssize_t>(late.size()));
    ::close(fd[1]);
    closer.join();
    EXPECT_TRUE(closed);
}

TEST(Socket, DrainOfAPeerThatKeepsSendingIsBounded) {
    int fd[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::string chunk(65536, 'y');
        // MSG_NOSIGNAL turns a send to the closed end into an error that ends the loop, where
        // SIGPIPE would kill the test program.
        while (!stop && ::send(fd[1], chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    // The return of this delete is itself the check: the peer neither stops sending nor closes, so
    // a drain without a limit would hang here.
    delete new Socket(fd[0]);
    stop = true;
    ::shutdown(fd[1], SHUT_RDWR);
    // The shutdown above wakes a send that is still blocked. fd[1] is closed only after the join,
    // so the thread never uses a descriptor number that was freed.
    flood.join();
    ::close(fd[1]);
}

TEST(Socket, ContinueAfterRequestLineHandsTheRestToTheStream) {
    int fd[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0);
    Socket socket(fd[0]);
    std::string bytes = "KVXP HTTP/1.0\r\nnoop\nrest";
    ASSERT_EQ(::write(fd[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd[1]);
    // Takes only the method word through the reader; " HTTP/1.0" and its line end are still unread
    // when continueAfterRequestLine is called.
    for (char c : std::string("KVXP")) EXPECT_EQ(socket.getReader()->read(), c);
    socket.continueAfterRequestLine();
    char line[64];
    ASSERT_NE(socket.getInputStream()->readLine(line, sizeof line), nullptr);
    // The remainder of the request line is gone and no byte after it is lost: the stream starts
    // exactly at "noop", without its newline.
    EXPECT_STREQ(line, "noop");
    ASSERT_NE(socket.getInputStream()->readLine(line, sizeof line), nullptr);
    // The last line has no newline; the end of input completes it, and only the following call
    // returns null.
    EXPECT_STREQ(line, "rest");
    EXPECT_EQ(socket.getInputStream()->readLine(line, sizeof line), nullptr);
}
