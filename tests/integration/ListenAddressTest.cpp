// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "support/Child.h"
#include "support/FreePort.h"
#include "support/HttpAsk.h"
#include "support/TestClient.h"
#include "support/TestDaemon.h"

// Where the daemon listens: both ports on IPv6 and IPv4 by default, on the
// one address of listenAddress when it is set, IPv4 alone on a machine
// without IPv6. Peers are written and judged by their own address, an IPv4
// peer of the IPv6 socket as the IPv4 address it is.

using daemontest::Client;

namespace {

const char* const kCurl = "/usr/bin/curl";

// The answer to request from a client at loopback address from ("::1" or
// "127.0.0.1"); "(no connection)" when the port takes none there.
std::string askFrom(const std::string& from, int port, const std::string& request) {
    Client client(port, from);
    if (!client.connected()) return "(no connection)";
    client.send(request);
    ::shutdown(client.fd(), SHUT_WR);
    return client.readBytes(std::string::npos);
}

std::string getFrom(const std::string& from, int port, const std::string& uri, const std::string& host) {
    return askFrom(from, port, "GET " + uri + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n");
}

std::string statusLine(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

// The web port answers once its thread listens (a limit, not a timing
// assertion).
bool statusPortAnswers(const std::string& from, int port) {
    return daemontest::eventually([&] { return statusLine(getFrom(from, port, "/", "x")) == "HTTP/1.0 200 OK"; }, 60);
}

}  // namespace

TEST(ListenAddress, BothPortsServeIPv6AndIPv4AndPeersAreWrittenAsTheirAddress) {
    if (!hasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address ::1";
    int statusPort = freeLoopbackPort();
    TestDaemon daemon("statusPortNo " + std::to_string(statusPort) + "\nlogLevel 3\n", {}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    EXPECT_TRUE(statusPortAnswers("::1", statusPort)) << daemon.log();
    EXPECT_TRUE(statusPortAnswers("127.0.0.1", statusPort)) << daemon.log();
    const std::string port = std::to_string(statusPort);

    // the status page in the browser of an IPv6 client, its host filled in
    if (::access(kCurl, X_OK) == 0) {
        Child curl({kCurl, "-g", "-s", "-m", "60", "-o", "/dev/null", "-w", "%{http_code}",
                    "http://[::1]:" + port + "/status.html"});
        EXPECT_EQ(curl.readAll(), "200");
        EXPECT_EQ(curl.wait(), 0);
    }
    std::string v6 = getFrom("::1", statusPort, "/status.html", "[::1]:" + port);
    EXPECT_EQ(statusLine(v6), "HTTP/1.0 200 OK") << v6;
    EXPECT_NE(v6.find("Status of [::1]</h1>"), std::string::npos) << v6;
    std::string v4 = getFrom("127.0.0.1", statusPort, "/status.html", "127.0.0.1:" + port);
    EXPECT_EQ(statusLine(v4), "HTTP/1.0 200 OK") << v4;
    EXPECT_NE(v4.find("Status of 127.0.0.1</h1>"), std::string::npos);

    // command sessions from both families
    for (const char* from : {"::1", "127.0.0.1"}) {
        Client client(daemon.port(), from);
        ASSERT_TRUE(client.connected()) << from;
        client.send("KVXP / HTTP/1.0\r\n");
        EXPECT_EQ(client.readUntilFinal().back(), "OK connected") << from;
        EXPECT_TRUE(daemon.waitForLog(std::string("peerName <") + from + "> port = ")) << daemon.log();
    }
    std::string log = daemon.log();
    EXPECT_NE(log.find(" ::1 - - ["), std::string::npos) << log;
    EXPECT_NE(log.find(" 127.0.0.1 - - ["), std::string::npos) << log;
    EXPECT_EQ(log.find("::ffff:"), std::string::npos) << "an IPv4 peer is written as its IPv4 address: " << log;
}

// With listenAddress set, the ports take connections at that address only;
// the server page of the editor shows it.
TEST(ListenAddress, OneAddressIsTheOnlyOneListenedOn) {
    if (!hasIPv6Loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address ::1";
    struct Case {
        const char* address;
        const char* served;
        const char* refused;
    };
    for (const Case& c : {Case{"127.0.0.1", "127.0.0.1", "::1"}, Case{"::1", "::1", "127.0.0.1"}}) {
        SCOPED_TRACE(c.address);
        int statusPort = freeLoopbackPort();
        TestDaemon daemon(std::string("listenAddress ") + c.address + "\nstatusPortNo " + std::to_string(statusPort) +
                              "\n",
                          {}, TestDaemon::Simulation);
        // the fixture's own probe speaks IPv4: wait for the address given
        daemon.launch();
        ASSERT_TRUE(daemontest::eventually([&] { return Client(daemon.port(), c.served).connected(); }, 60))
            << daemon.log() << daemon.output();
        EXPECT_TRUE(statusPortAnswers(c.served, statusPort)) << daemon.log();
        std::string page = getFrom(c.served, statusPort, "/config/server.html", "x");
        EXPECT_EQ(statusLine(page), "HTTP/1.0 200 OK");
        EXPECT_NE(page.find(std::string("name=\"listenAddress\" value=\"") + c.address + "\""), std::string::npos)
            << page;
        EXPECT_FALSE(Client(daemon.port(), c.refused).connected());
        EXPECT_FALSE(Client(statusPort, c.refused).connected());
    }
}

// Where socket(AF_INET6) fails (a kernel without IPv6), both ports listen on
// IPv4; an address that is none ends the start with its name.
TEST(ListenAddress, WithoutIPv6TheServerListensOnIPv4AndABadAddressIsRefused) {
    int statusPort = freeLoopbackPort();
    TestDaemon::Options options;
    options.config = "statusPortNo " + std::to_string(statusPort) + "\n";
    options.layout = TestDaemon::Simulation;
    options.prefix = {daemontest::programDir() + "/without-ipv6"};
    TestDaemon daemon(options);
    ASSERT_TRUE(daemon.start()) << daemon.log() << daemon.output();
    EXPECT_TRUE(daemon.logHas("no IPv6 on this machine, listening on IPv4 only")) << daemon.log();
    EXPECT_EQ(statusLine(httptest::get(daemon.port(), "/status.json")), "HTTP/1.0 200 OK");
    EXPECT_TRUE(statusPortAnswers("127.0.0.1", statusPort)) << daemon.log();

    TestDaemon::Options bad;
    bad.config = "listenAddress localhost\n";
    bad.layout = TestDaemon::Simulation;
    bad.logToStdout = true;
    TestDaemon refused(bad);
    refused.launch();
    ASSERT_TRUE(daemontest::eventually([&] { return !refused.running(); }, 60)) << "the daemon started";
    EXPECT_NE(refused.wait(), 0);
    EXPECT_NE(refused.output().find("invalid listen address <localhost>"), std::string::npos) << refused.output();
}
