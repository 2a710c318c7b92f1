// SPDX-License-Identifier: GPL-2.0-or-later
#include <dirent.h>
#include <gtest/gtest.h>
#include <regex>

#include "support/TestClient.h"
#include "support/TestDaemon.h"

using daemontest::Client;

namespace {

const char* kConfig =
    "maxOpenConnections 3\n"
    "askForProjectInfo on\n"
    "overburnSupport on\n"
    "feature.calculateMD5 1\n"
    "defaultSpeed 12\n"
    "maxMBytesPerSession 700\n"
    "copySupport off\n";

const std::vector<std::string> kGreeting = {
    daemontest::kVersionLine,
    "HINT anonymousUse",
    "HINT askForProjectInfo",
    "HINT audioCDSupport",
    "HINT defaultSpeed 12 4 4",
    "HINT md5=1",
    "HINT maxCopies 10",
    "HINT maxSpeed N",
    "HINT maxMBTransferPerProject 700",
    // the simulation decodes MP3 and Ogg and reads images
    "HINT mp3",
    "HINT ogg",
    "HINT overburnSupport",
    "HINT verify=2",
    "HINT importImageSupport",
    // the virtual writers write every DVD
    "HINT media DVD-R, DVD-RW, DVD+R, DVD+RW, DVD-RAM, DVD+R DL",
    "HINT saveImageAs",
    "HINT writeProtection",
    "INFO Hello %s %d",
    "INFO ",
    "INFO second line",
};

std::vector<std::string> withFinal(std::vector<std::string> lines, const std::string& final) {
    lines.push_back(final);
    return lines;
}

// The greeting with the writers' speed, which the virtual drives decide,
// written as "N".
std::vector<std::string> normalised(std::vector<std::string> lines) {
    for (std::string& line : lines)
        if (std::regex_match(line, std::regex("HINT maxSpeed [0-9]+"))) line = "HINT maxSpeed N";
    return lines;
}

// The records of unknown commands below the log directory.
std::vector<std::string> lineStrRecords(const TestDaemon& daemon) {
    std::vector<std::string> records;
    std::string dir = daemon.path("log/lineStr");
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return records;
    while (struct dirent* entry = ::readdir(d))
        if (entry->d_name[0] != '.') records.push_back(TempDir::readFile(dir + "/" + entry->d_name));
    ::closedir(d);
    return records;
}

bool hasRecordStartingWith(const TestDaemon& daemon, const std::string& text) {
    for (const std::string& record : lineStrRecords(daemon))
        if (record.size() == 1024 && record.compare(0, text.size(), text) == 0 && record[text.size()] == '\0')
            return true;
    return false;
}

}  // namespace

// Everything that needs a silent client shares one ten-second wait: the
// greeting, the connection limit, the configuration-error refusal (second
// daemon), the command lines and the connects log.
TEST(CommandSession, SilentClientsAreGreetedAfterTenSeconds) {
    TestDaemon daemon(kConfig, {{"etc/greeting", "Hello %s %d\n\nsecond line\n"}}, TestDaemon::Simulation);
    TestDaemon broken("bogus 1\n", {}, TestDaemon::Simulation);
    daemon.launch();
    broken.launch();
    ASSERT_TRUE(daemon.start()) << daemon.log();
    ASSERT_TRUE(broken.start()) << broken.log();

    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back(new Client(daemon.port()));
        ASSERT_TRUE(clients.back()->connected());
    }
    Client refused(broken.port());
    ASSERT_TRUE(refused.connected());

    // the connection limit: exactly one of the four is turned away, after
    // the same greeting
    std::vector<Client*> admitted;
    int turnedAway = 0;
    for (auto& client : clients) {
        std::vector<std::string> lines = normalised(client->readUntilFinal());
        if (lines.back() == "OK connected") {
            EXPECT_EQ(lines, withFinal(kGreeting, "OK connected"));
            admitted.push_back(client.get());
        } else {
            EXPECT_EQ(lines, withFinal(kGreeting, "ERR 3 users (the maximum) are already connected"));
            EXPECT_EQ(client->readLine(), "<eof>");
            ++turnedAway;
        }
    }
    EXPECT_EQ(turnedAway, 1);
    ASSERT_EQ(admitted.size(), 3u);

    std::vector<std::string> errorLines = refused.readUntilFinal();
    EXPECT_EQ(errorLines.front(), daemontest::kVersionLine);
    EXPECT_EQ(errorLines.back(), "ERR Server Configuration Error - see http://" + daemontest::hostName() + ":" +
                                     std::to_string(broken.port()) + "/ for details");
    EXPECT_EQ(refused.readLine(), "<eof>");

    Client& session = *admitted[0];
    session.send("noop\nNoOp with words\n");
    EXPECT_EQ(session.readLine(), "OK ");
    EXPECT_EQ(session.readLine(), "OK ");

    // bytes 128 to 255 belong to the line
    session.send("frobnicate \xE4x\r\n");
    EXPECT_EQ(session.readLine(), "ERR unknown command");
    EXPECT_TRUE(hasRecordStartingWith(daemon, "frobnicate \xE4x"));

    // 1,100 characters are refused as one line; 1,023 and a newline are one command
    session.send("y" + std::string(1099, 'a') + "\n");
    EXPECT_EQ(session.readLine(), "ERR line too long");
    session.send("z" + std::string(1022, 'b') + "\nnoop\n");
    EXPECT_EQ(session.readLine(), "ERR unknown command");
    EXPECT_EQ(session.readLine(), "OK ");

    // a control character ends the connection
    session.send("noop\tx\nnoop\n");
    EXPECT_EQ(session.readLine(), "ERR command contains control-characters");
    EXPECT_EQ(session.readLine(), "<eof>");

    for (size_t i = 1; i < admitted.size(); ++i) {
        admitted[i]->send("quit\n");
        EXPECT_EQ(admitted[i]->readLine(), "OK ");
        EXPECT_EQ(admitted[i]->readLine(), "<eof>");
    }

    // one connects line per command connection: time stamp, user in 20
    // columns, duration, bytes received in 10 columns
    std::regex line(R"(\d{8} \d{2}:\d{2}:\d{2} unknown {14}00:00:\d{2} {10}0\n)");
    ASSERT_TRUE(daemontest::eventually([&] {
        std::string text = daemon.read("log/connects");
        return std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()) == 4;
    })) << daemon.read("log/connects");
    clients.clear();
    EXPECT_TRUE(daemon.waitUntilIdle());
}

// A web request's method word "KVXP" (in any letter case) switches to the
// command protocol at once; the lines after the request line are commands.
// Needs the web server as the daemon's HTTP handler.
TEST(CommandSession, KvxpFirstIsGreetedAtOnce) {
    TestDaemon daemon("", {}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    for (const char* method : {"KVXP\r\n", "kvxp\n"}) {
        Client client(daemon.port());
        client.send(std::string(method) + "noop\n");
        std::vector<std::string> lines = client.readUntilFinal(5);
        EXPECT_EQ(lines.front(), daemontest::kVersionLine) << method;
        EXPECT_EQ(lines.back(), "OK connected") << method;
        EXPECT_EQ(client.readLine(5), "OK ") << method;
    }
}

// A connection's reads wait as long as its client needs, whatever wait its
// pool thread has for the next connection: an upload that pauses in the
// middle for longer still arrives whole.
TEST(CommandSession, AnUploadThatPausesArrivesWhole) {
    TestDaemon daemon("", {}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Client client(daemon.port());
    client.send("KVXP\nnewSession paused\n");
    EXPECT_EQ(client.readUntilFinal().back(), "OK connected");
    EXPECT_EQ(client.readUntilFinal().back(), "OK ");
    client.send("putFile a.txt 10 644 0\n12345");
    std::this_thread::sleep_for(std::chrono::seconds(7));
    client.send("67890");
    EXPECT_EQ(client.readUntilFinal().back(), "OK file stored") << daemon.log();
}
