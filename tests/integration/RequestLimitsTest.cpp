// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "support/TestClient.h"
#include "support/TestDaemon.h"

// What peers can make the daemon hold: HTTP requests that never end or grow
// without bound, and a thousand connections at once.

using daemontest::Client;

namespace {

std::string headers(int count, size_t valueLength) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "X-Header-" + std::to_string(i) + ": " + std::string(valueLength, 'v') + "\r\n";
    return text;
}

// The first line of an answer without its CR; "<eof>" when none.
std::string firstLine(Client& client) {
    std::string line = client.readLine();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string statusOf(int port, const std::string& request) {
    Client client(port);
    client.send(request);
    return firstLine(client);
}

}  // namespace

// A request head gets 30 seconds and limited room: 8 KiB a line, 100 header
// lines, 64 KiB in all; a breach is answered with 400 or 431 and closed.
TEST(RequestLimits, RequestHeadsAreLimitedInTimeAndSize) {
    TestDaemon daemon("logLevel 3\n", {}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    // begun first: its 30 seconds pass while the size cases run
    Client slow(daemon.port());
    slow.send("GET /status.html HTTP/1.0\r\nHost: x\r\n");

    struct Case {
        const char* what;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        // (a target word over 1,024 bytes is answered 414 by the parser first)
        {"a long request line", "GET" + std::string(9000, ' ') + "/ HTTP/1.0\r\n\r\n", "HTTP/1.0 400 Bad Request"},
        // the rest of the line is drained, so no reset takes the answer
        {"a 100 KB request line", "GET" + std::string(100 * 1024, ' ') + "/ HTTP/1.0\r\n\r\n",
         "HTTP/1.0 400 Bad Request"},
        {"a long header line", "GET / HTTP/1.0\r\n" + headers(1, 9000) + "\r\n",
         "HTTP/1.0 431 Request Header Fields Too Large"},
        {"101 header lines", "GET / HTTP/1.0\r\n" + headers(101, 4) + "\r\n",
         "HTTP/1.0 431 Request Header Fields Too Large"},
        {"72 KiB of headers", "GET / HTTP/1.0\r\n" + headers(90, 800) + "\r\n",
         "HTTP/1.0 431 Request Header Fields Too Large"},
        // within the limits: read whole, and answered (404 for a path with "..")
        {"100 headers in 60 KiB", "GET /../x HTTP/1.0\r\n" + headers(100, 580) + "\r\n", "HTTP/1.0 404 Not Found"},
        {"a header line of 8 KiB", "GET /../x HTTP/1.0\r\nX-A: " + std::string(8192 - 5, 'q') + "\r\n\r\n",
         "HTTP/1.0 404 Not Found"},
    };
    for (const Case& c : cases) EXPECT_EQ(statusOf(daemon.port(), c.request), c.status) << c.what;

    // 100 MB of headers are not read: the answer comes after the first 64 KiB
    Client flood(daemon.port());
    flood.send("GET / HTTP/1.0\r\n" + headers(100, 60) + headers(20, 600));
    EXPECT_EQ(firstLine(flood), "HTTP/1.0 431 Request Header Fields Too Large");
    EXPECT_TRUE(flood.closedByServer());

    EXPECT_TRUE(slow.closedByServer(90));
    EXPECT_TRUE(daemon.waitForLog("is refused: the request did not arrive in time")) << daemon.log();
}

// A thousand command sessions at once, started with a low descriptor limit
// that the daemon raises for them; the next connection is turned away with
// the limit's own reply.
TEST(RequestLimits, AThousandSessionsAreHeldAtOnce) {
    const int sessions = 1000;
    struct rlimit own;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < 2 * sessions + 256)
        GTEST_SKIP() << "the hard descriptor limit " << own.rlim_max << " is too low";
    own.rlim_cur = own.rlim_max == RLIM_INFINITY ? 4 * sessions : std::min<rlim_t>(own.rlim_max, 4 * sessions);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);

    TestDaemon::Options options;
    options.config = "maxOpenConnections " + std::to_string(sessions) + "\nlogLevel 2\nsupportForm off\n";
    options.prefix = {"/usr/bin/prlimit", "--nofile=256:", "--"};
    TestDaemon daemon(options);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    EXPECT_FALSE(daemon.logHas("descriptor limit 256\n")) << daemon.log();

    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < sessions; ++i) {
        clients.emplace_back(new Client(daemon.port()));
        ASSERT_TRUE(clients.back()->connected()) << i;
        clients.back()->send("KVXP\n");
    }
    int admitted = 0;
    for (auto& client : clients) admitted += client->readUntilFinal(120).back() == "OK connected";
    EXPECT_EQ(admitted, sessions);

    Client extra(daemon.port());
    extra.send("KVXP\n");
    EXPECT_EQ(extra.readUntilFinal(120).back(), "ERR 1000 users (the maximum) are already connected");
    EXPECT_TRUE(extra.closedByServer());
    // every session still answers
    for (auto& client : clients) client->send("noop\n");
    int answered = 0;
    for (auto& client : clients) answered += client->readLine(120) == "OK ";
    EXPECT_EQ(answered, sessions);
    clients.clear();
    EXPECT_TRUE(daemon.waitUntilIdle());
}
