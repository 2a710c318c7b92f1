// SPDX-License-Identifier: GPL-2.0-or-later
#include <chrono>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "integration/CommandTableSupport.h"
#include "support/TestDaemon.h"

// Uploads at scale: many files on one connection that a crash cuts short,
// and many connections filling a spool that cannot hold them all.

using commandtest::Connection;

namespace {

const char* kAccounts = "alice:9unWNl20wPo:\n";

void login(Connection& c) {
    ASSERT_EQ(c.final("setProtocol 3"), "OK ");
    ASSERT_EQ(c.final("LOGIN alice secret"), "OK LOGIN completed");
}

struct Stored {
    int files = 0;
    long long bytes = 0;
};

// The regular files below dir and their bytes.
void countFiles(const std::string& dir, Stored& stored) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (struct dirent* entry = ::readdir(d)) {
        std::string name = entry->d_name, path = dir + "/" + name;
        struct stat st;
        if (name == "." || name == ".." || ::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) countFiles(path, stored);
        if (!S_ISREG(st.st_mode)) continue;
        stored.files += 1;
        stored.bytes += st.st_size;
    }
    ::closedir(d);
}

std::string putFile(const std::string& name, const std::string& data) {
    return "putFile " + name + " " + std::to_string(data.size()) + " 644 0\n" + data;
}

// The bytes of file number i of client c: each file different, so a mixed-up
// write shows.
std::string contentOf(int c, int i, size_t size) {
    std::string data(size, '\0');
    for (size_t j = 0; j < size; ++j) data[j] = static_cast<char>('a' + (c * 7 + i * 3 + j / 4096) % 26);
    return data;
}

}  // namespace

// The info file lags behind while the uploads go on; after kill -9 the
// session opened again has the counts of the files that are stored.
TEST(UploadScale, KillDuringManyFilesThenTheCountsMatchTheStoredFiles) {
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", kAccounts}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    {
        Connection c(daemon.port());
        login(c);
        ASSERT_EQ(c.final("newSession many"), "OK ");
        std::string batch;
        for (int i = 0; i < 4000; ++i)
            batch += putFile("d" + std::to_string(i / 100) + "/f" + std::to_string(i), std::string(300, 'x'));
        daemontest::Client& client = c.client();
        std::thread sender([&] { client.send(batch); });
        int answered = 0;
        std::string line;
        while (answered < 1500 && (line = client.readLine()).rfind("OK", 0) == 0) ++answered;
        daemon.kill();
        sender.join();
        ASSERT_EQ(answered, 1500) << line;
    }
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    login(c);
    std::vector<std::string> reply = c.command("openSession many");
    Stored stored;
    countFiles(daemon.path("spool/alice-many/track001"), stored);
    EXPECT_GE(stored.files, 1500);
    EXPECT_EQ(reply, (std::vector<std::string>{"HINT files " + std::to_string(stored.files), "HINT tracks 1", "OK "}));
    EXPECT_EQ(stored.bytes, 300LL * stored.files) << "no half-written file is left";
    ASSERT_EQ(c.final("closeSession"), "OK ");
    EXPECT_EQ(daemon.read("spool/alice-many/Spindrake.info"),
              "sizeInKBytes=" + std::to_string((stored.bytes + 1023) / 1024) +
                  "\nfiles=" + std::to_string(stored.files) + "\ntracks=1\n");
}

// Sixteen clients at once into a spool too small for all of them: each
// upload is stored whole or refused with "out of disk space", every byte
// stored is counted in the info files, and no file holds another's bytes.
TEST(UploadScale, SixteenClientsFillASmallSpoolExactly) {
    constexpr int kClients = 16, kFiles = 12;
    constexpr size_t kSize = 300 * 1024 + 77;
    TestDaemon daemon("anonymousUse off\nmaxOpenSessions 20\nmaxOpenConnections 20\nmaxMBytesInSpoolDir 24\n",
                      {{"etc/accounts", kAccounts}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::vector<std::unique_ptr<Connection>> connections;
    for (int c = 0; c < kClients; ++c) {
        connections.emplace_back(new Connection(daemon.port()));
        login(*connections.back());
        ASSERT_EQ(connections.back()->final("newSession s" + std::to_string(c)), "OK ");
    }
    std::vector<std::vector<std::string>> answers(kClients);
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            daemontest::Client& client = connections[c]->client();
            for (int i = 0; i < kFiles; ++i) {
                client.send(putFile("f" + std::to_string(i), contentOf(c, i, kSize)));
                answers[c].push_back(client.readUntilFinal().back());
            }
        });
    }
    for (std::thread& t : threads) t.join();
    long long storedBytes = 0;
    int refused = 0;
    for (int c = 0; c < kClients; ++c) {
        std::string track = daemon.path("spool/alice-s" + std::to_string(c) + "/track001/");
        for (int i = 0; i < kFiles; ++i) {
            const std::string& answer = answers[c][i];
            std::string file = track + "f" + std::to_string(i);
            struct stat st;
            if (answer.rfind("OK", 0) == 0) {
                EXPECT_EQ(TempDir::readFile(file), contentOf(c, i, kSize)) << file;
                storedBytes += static_cast<long long>(kSize);
            } else {
                EXPECT_EQ(answer, "ERR out of disk space") << file;
                EXPECT_NE(::lstat(file.c_str(), &st), 0) << file;
                refused += 1;
            }
        }
        ASSERT_EQ(connections[c]->final("closeSession"), "OK ");
    }
    EXPECT_GT(refused, 0) << "the spool holds 24 MiB, the clients sent 56 MiB";
    EXPECT_LE(storedBytes, 24LL << 20);
    EXPECT_GE(storedBytes, 12LL << 20) << "the spool is used, not refused early";
    long long storedOnDisk = 0;
    for (int c = 0; c < kClients; ++c) {
        std::string dir = "spool/alice-s" + std::to_string(c);
        Stored stored;
        countFiles(daemon.path(dir + "/track001"), stored);
        storedOnDisk += stored.bytes;
        EXPECT_EQ(daemon.read(dir + "/Spindrake.info"), "sizeInKBytes=" + std::to_string((stored.bytes + 1023) / 1024) +
                                                            "\nfiles=" + std::to_string(stored.files) + "\ntracks=1\n");
    }
    EXPECT_EQ(storedOnDisk, storedBytes);
}

// Replies to commands that arrive together go out together, in order; a
// reply never waits for the rest of a line that has not come yet.
TEST(UploadScale, RepliesToCommandsSentTogetherComeInOrder) {
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", kAccounts}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    login(c);
    ASSERT_EQ(c.final("newSession together"), "OK ");
    daemontest::Client& client = c.client();
    client.send(putFile("a", "1") + "noop\nbogus\n" + putFile("b", "22") + "noo");
    std::vector<std::string> replies;
    for (int i = 0; i < 4; ++i) replies.push_back(client.readLine());
    EXPECT_EQ(replies, (std::vector<std::string>{"OK file stored", "OK ", "ERR unknown command", "OK file stored"}));
    client.send("p\n");
    EXPECT_EQ(client.readLine(), "OK ");
    // thousands sent ahead without reading: every reply comes, in order
    std::string batch;
    for (int i = 0; i < 3000; ++i) batch += i % 3 == 2 ? "bogus\n" : putFile("m/f" + std::to_string(i), "x");
    std::thread sender([&] { client.send(batch); });
    std::string wrong;
    for (int i = 0; i < 3000 && wrong.empty(); ++i) {
        std::string line = client.readLine();
        if (line != (i % 3 == 2 ? "ERR unknown command" : "OK file stored")) wrong = std::to_string(i) + ": " + line;
    }
    sender.join();
    EXPECT_EQ(wrong, "");
}

// The counts of the connection's own open session are exact at once, and
// its info file catches up by itself once the client pauses.
TEST(UploadScale, AnOpenSessionsCountsAreExactAndItsInfoFileCatchesUp) {
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", kAccounts}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    login(c);
    ASSERT_EQ(c.final("newSession busy"), "OK ");
    std::string batch;
    for (int i = 0; i < 300; ++i) batch += putFile("f" + std::to_string(i), std::string(1024, 'x'));
    daemontest::Client& client = c.client();
    client.send(batch);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(client.readLine(), "OK file stored") << i;
    EXPECT_EQ(c.command("getSessionInfo busy"), (std::vector<std::string>{"HINT files 300", "HINT tracks 1", "OK "}));
    client.send(putFile("g", std::string(1024, 'y')));
    ASSERT_EQ(client.readLine(), "OK file stored");
    const std::string expected = "sizeInKBytes=301\nfiles=301\ntracks=1\n";
    std::string info;
    for (int i = 0; i < 300 && (info = daemon.read("spool/alice-busy/Spindrake.info")) != expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(info, expected) << "the client has sent nothing for half a minute";
}
