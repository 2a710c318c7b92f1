// SPDX-License-Identifier: GPL-2.0-or-later
#include <fstream>
#include <gtest/gtest.h>
#include <random>

#include "support/TestClient.h"
#include "support/TestDaemon.h"

using daemontest::Client;

namespace {

// Replies are logged at level 4; a flood of them should not flood the log.
const char* kQuietConfig = "logLevel 3\nsupportForm off\n";

struct Idle {
    int threads;
    int descriptors;
    long residentKB;
};

Idle idleFigures(TestDaemon& daemon) {
    EXPECT_TRUE(daemon.waitUntilIdle());
    return {daemon.idleThreads(), daemontest::descriptorCount(daemon.pid()), daemontest::residentKB(daemon.pid())};
}

void expectBackToIdle(TestDaemon& daemon, const Idle& idle) {
    EXPECT_TRUE(daemontest::eventually([&] {
        return daemontest::threadCount(daemon.pid()) <= idle.threads &&
               daemontest::descriptorCount(daemon.pid()) <= idle.descriptors;
    })) << "threads "
        << daemontest::threadCount(daemon.pid()) << ", descriptors " << daemontest::descriptorCount(daemon.pid())
        << " (idle " << idle.threads << ", " << idle.descriptors << ")";
}

// Many clients at once: each is greeted and admitted or turned away by
// the connection limit; afterwards the daemon is back at its idle figures.
void manyClients(const std::string& firstBytes) {
    TestDaemon daemon(kQuietConfig, {}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Idle idle = idleFigures(daemon);

    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 500; ++i) {
        clients.emplace_back(new Client(daemon.port()));
        ASSERT_TRUE(clients.back()->connected()) << i;
        if (!firstBytes.empty()) clients.back()->send(firstBytes);
    }
    int admitted = 0, turnedAway = 0;
    for (auto& client : clients) {
        std::string final = client->readUntilFinal(120).back();
        if (final == "OK connected")
            ++admitted;
        else if (final == "ERR 10 users (the maximum) are already connected")
            ++turnedAway;
        else
            ADD_FAILURE() << final;
    }
    EXPECT_EQ(admitted + turnedAway, 500);
    EXPECT_GE(admitted, 1);
    clients.clear();
    expectBackToIdle(daemon, idle);
}

// The largest send buffer the system gives a connection.
long maxSendBuffer() {
    std::ifstream in("/proc/sys/net/ipv4/tcp_wmem");
    long low = 0, initial = 0, max = 4L << 20;
    in >> low >> initial >> max;
    return max;
}

// Sends "noop" lines, whose "OK " replies are four bytes each, until their
// replies are twice the server's largest send buffer, or until the server
// takes nothing for five seconds (its writes are waiting already).
void sendUntilTheServerWaits(Client& client) {
    ::fcntl(client.fd(), F_SETFL, O_NONBLOCK);
    std::string noops;
    for (int i = 0; i < 20000; ++i) noops += "noop\n";
    long needed = maxSendBuffer() / 4 * 2 * 5, sent = 0;
    while (sent < needed) {
        struct pollfd p = {client.fd(), POLLOUT, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        ssize_t n = ::send(client.fd(), noops.data(), noops.size(), MSG_NOSIGNAL);
        if (n > 0) sent += n;
    }
}

}  // namespace

TEST(ConnectionLoad, FiveHundredSilentClientsAtOnce) {
    manyClients("");
}

// Needs the web server as the daemon's HTTP handler.
TEST(ConnectionLoad, FiveHundredKvxpClientsAtOnce) {
    manyClients("KVXP\n");
}

// Peers that leave at once, send garbage, send a huge request line or
// stop reading end only their own connections; the daemon keeps serving
// and returns to its idle figures.
TEST(ConnectionLoad, BadPeersEndOnlyTheirOwnConnection) {
    TestDaemon daemon(kQuietConfig, {}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Idle idle = idleFigures(daemon);

    Client stalled(daemon.port(), 4096);
    Client good(daemon.port());
    { Client leaves(daemon.port()); }
    Client random(daemon.port());
    std::mt19937 generator(4711);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage) c = static_cast<char>(generator());
    random.send(garbage);
    Client huge(daemon.port());
    huge.send(std::string(10 * 1024 * 1024, 'A'));
    // both are answered or cut off by the server, never left hanging
    EXPECT_TRUE(random.closedByServer());
    EXPECT_TRUE(huge.closedByServer());
    random.close();
    huge.close();

    // A command client that stops reading while the server writes replies:
    // it sends enough commands that their replies overflow everything the
    // connection can hold, so the server's writes have to wait.
    EXPECT_EQ(stalled.readUntilFinal().back(), "OK connected");
    sendUntilTheServerWaits(stalled);

    EXPECT_EQ(good.readUntilFinal().back(), "OK connected");
    good.send("noop\nquit\n");
    EXPECT_EQ(good.readLine(), "OK ");
    EXPECT_EQ(good.readLine(), "OK ");
    EXPECT_EQ(good.readLine(), "<eof>");

    // The stalled connection is cut by the server's write time-out. That
    // comes a minute after the server's last write, which can be long after
    // the last command sent: the server first works through every command
    // it has taken in, up to a million, slow under a sanitizer on a busy
    // machine.
    // The log line tells when; the idle figures are checked from then on.
    ASSERT_TRUE(daemon.waitForLog("Socket::write: timeout, connection shut down", 300)) << daemon.log();
    expectBackToIdle(daemon, {idle.threads, idle.descriptors + 1, idle.residentKB});
    EXPECT_LT(daemontest::residentKB(daemon.pid()), idle.residentKB + 64 * 1024);
    stalled.close();
    expectBackToIdle(daemon, idle);
}
