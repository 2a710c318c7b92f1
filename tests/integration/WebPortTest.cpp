// SPDX-License-Identifier: GPL-2.0-or-later
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <string>
#include <thread>
#include <vector>

#include "support/HttpAsk.h"
#include "support/TempDir.h"
#include "support/TestDaemon.h"

// A browser opens spare connections ahead of time and may send its next
// request on one only after the ten seconds in which the command port
// takes a silent peer for a command client. On the configuration as
// installed (the simulation configuration) the web interface has a port of
// its own that never greets, the command port sends pages there, and a
// request that reaches the command protocol anyway leaves nothing of itself
// in the log directory.

namespace {

const std::string kPassword = "Web-Pass-4711-xq";
const std::string kBody = "logLevel=2&password=" + kPassword;
const std::string kPost = "POST /config/server.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Length: " + std::to_string(kBody.size()) + "\r\n\r\n" + kBody;

// Every file below dir whose contents hold text.
std::vector<std::string> filesHolding(const std::string& dir, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && TempDir::readFile(entry.path().string()).find(text) != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

bool hasInput(int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

}  // namespace

TEST(WebPort, ABrowserIsNeverGreetedAndItsPasswordStaysOutOfTheLogs) {
    TestDaemon daemon("", {}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    ASSERT_TRUE(daemontest::eventually([&] {
        return httptest::get(daemon.webPort(), "/status.json").rfind("HTTP/1.0 200", 0) == 0;
    })) << daemon.log();

    // Spare connections of a browser on both ports, and a command client
    // that waits for its greeting.
    daemontest::Client web(daemon.webPort());
    daemontest::Client main(daemon.port());
    daemontest::Client silent(daemon.port());
    ASSERT_TRUE(web.connected() && main.connected() && silent.connected());
    // The method word is served at once: before the silent peer's greeting.
    daemontest::Client kvxp(daemon.port());
    kvxp.send("KVXP\n");
    EXPECT_EQ(kvxp.readLine().rfind("INFO Spindrake Pro", 0), 0u);
    EXPECT_FALSE(hasInput(silent.fd())) << "the silent peer is greeted only after ten seconds";

    EXPECT_EQ(silent.readLine().rfind("INFO Spindrake Pro", 0), 0u) << "a silent command client is greeted";
    EXPECT_EQ(main.readLine().rfind("INFO Spindrake Pro", 0), 0u);
    EXPECT_FALSE(hasInput(web.fd())) << "the web port never greets";

    web.send(kPost);
    std::string answer = web.readLine();
    EXPECT_EQ(answer.rfind("HTTP/1.", 0), 0u) << answer;
    EXPECT_NE(web.readBytes(std::string::npos).find("Invalid password"), std::string::npos);

    // On the command port the request ends the session unread.
    main.send(kPost);
    // (its last line, the form's fields, is read at the end of the input)
    ::shutdown(main.fd(), SHUT_WR);
    EXPECT_TRUE(main.closedByServer());
    EXPECT_TRUE(daemon.waitForLog("sent a web request after the greeting")) << daemon.log();

    EXPECT_EQ(filesHolding(daemon.path("log"), kPassword), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(daemon.path("log/lineStr"))) << "no unknown command recorded";
}

// The command port sends a browser's page requests to the web port, at the
// address it reached; the client's files and the machine-readable status
// stay where they are.
TEST(WebPort, TheCommandPortSendsPagesToTheWebPort) {
    TestDaemon daemon("", {}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string web = "http://127.0.0.1:" + std::to_string(daemon.webPort());
    std::string sent;
    ASSERT_TRUE(daemontest::eventually([&] {
        sent = httptest::get(daemon.port(), "/status.html?interval=5", "Host: evil.example\r\n");
        return sent.rfind("HTTP/1.0 302 Found\r\n", 0) == 0;
    })) << sent << daemon.log();
    EXPECT_NE(sent.find("\r\nLocation: " + web + "/status.html?interval=5\r\n"), std::string::npos) << sent;
    EXPECT_NE(httptest::get(daemon.port(), "/").find("\r\nLocation: " + web + "/\r\n"), std::string::npos);
    EXPECT_EQ(httptest::get(daemon.port(), "/status.json").rfind("HTTP/1.0 200", 0), 0u);
    EXPECT_EQ(httptest::get(daemon.port(), "/default.css").rfind("HTTP/1.0 200", 0), 0u);

    // The web port serves the pages themselves, their refresh on the same
    // port, and speaks no command protocol.
    std::string page = httptest::get(daemon.webPort(), "/status.html?interval=5", "Host: 127.0.0.1\r\n");
    EXPECT_EQ(page.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << page;
    EXPECT_NE(page.find("url=/status.html?interval=5"), std::string::npos) << page;
    EXPECT_EQ(httptest::ask(daemon.webPort(), "KVXP\r\n\r\n").rfind("HTTP/1.0 501", 0), 0u);
}
