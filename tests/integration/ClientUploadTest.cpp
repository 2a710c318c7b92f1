// SPDX-License-Identifier: GPL-2.0-or-later
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

#include "support/TestClient.h"
#include "support/TestDaemon.h"

namespace {

const std::string kClient = SPINDRAKE_BUILD_DIR "/bin/spindrake-client";

// The size and a hash of the contents.
std::string checksumOf(const std::string& data) {
    return std::to_string(data.size()) + ":" + std::to_string(std::hash<std::string>()(data));
}

// Relative path -> checksum of the contents, for every regular file below dir.
void checksums(const std::string& dir, const std::string& name, std::map<std::string, std::string>& sums) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (struct dirent* entry = ::readdir(d)) {
        std::string child = entry->d_name;
        if (child == "." || child == "..") continue;
        std::string path = dir + "/" + child, rel = name.empty() ? child : name + "/" + child;
        struct stat st;
        ::lstat(path.c_str(), &st);
        if (S_ISDIR(st.st_mode))
            checksums(path, rel, sums);
        else
            sums[rel] = checksumOf(TempDir::readFile(path));
    }
    ::closedir(d);
}

std::map<std::string, std::string> checksums(const std::string& dir) {
    std::map<std::string, std::string> sums;
    checksums(dir, "", sums);
    return sums;
}

}  // namespace

// A tree of a few thousand small files and some large ones arrives whole,
// sent with many files in flight and small files packed into large writes.
TEST(ClientUpload, TreeArrivesWithTheSameBytesModesAndTimes) {
    TestDaemon daemon("anonymousUse off\nmaxMBytesPerSession 2000\n", {{"etc/accounts", "alice:9unWNl20wPo:\n"}},
                      TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("tree");
    local.mkdir("t");
    for (int d = 0; d < 30; ++d) {
        std::string dir = "t/dir " + std::to_string(d);
        local.mkdir(dir);
        for (int f = 0; f < 100; ++f)
            local.write(dir + "/file%" + std::to_string(f), std::string(static_cast<size_t>(d * 37 + f), 'a' + f % 26));
    }
    for (int i = 0; i < 3; ++i) {
        std::string big((static_cast<size_t>(i) + 1) * (7 << 20) + 123, '\0');
        for (size_t j = 0; j < big.size(); ++j) big[j] = static_cast<char>(j * 31 + i);
        local.write("t/big" + std::to_string(i), big);
    }
    ::chmod((local / "t/big0").c_str(), 0750);
    struct timespec times[2] = {{1234567890, 0}, {1234567890, 0}};
    ::utimensat(AT_FDCWD, (local / "t/dir 3").c_str(), times, 0);

    Child client({kClient, "--port", std::to_string(daemon.port()), "--user", "alice", "--session", "tree", "--upload",
                  local / "t", "--list", "."},
                 {"SPINDRAKE_PASSWORD=secret"});
    std::string output = client.readAll(300);
    ASSERT_EQ(client.wait(), 0) << output;
    EXPECT_NE(output.find("100% "), std::string::npos) << output;  // plain progress lines off a terminal

    std::string track = daemon.path("spool/alice-tree/track001");
    std::map<std::string, std::string> sent = checksums(local / "t"), stored = checksums(track);
    EXPECT_EQ(sent.size(), 3003u);
    EXPECT_TRUE(sent == stored) << stored.size() << " files stored";
    struct stat st;
    ASSERT_EQ(::stat((track + "/big0").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    ASSERT_EQ(::stat((track + "/dir 3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1234567890);
}

// A refusal in the middle of a tree, with more files on their way, ends the
// client with the error; what the server stored is whole.
TEST(ClientUpload, ARefusalAmongFilesInFlightEndsTheClient) {
    TestDaemon daemon("anonymousUse off\nmaxMBytesPerSession 1\n", {{"etc/accounts", "alice:9unWNl20wPo:\n"}},
                      TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("tree");
    local.mkdir("t");
    for (int f = 0; f < 300; ++f) local.write("t/f" + std::to_string(f), std::string(10000, 'a' + f % 26));
    Child client({kClient, "--port", std::to_string(daemon.port()), "--user", "alice", "--session", "tree", "--upload",
                  local / "t"},
                 {"SPINDRAKE_PASSWORD=secret"});
    std::string output = client.readAll(120);
    EXPECT_EQ(client.wait(), 1) << output;
    EXPECT_NE(output.find("ERR session to big"), std::string::npos) << output;
    std::map<std::string, std::string> sent = checksums(local / "t"),
                                       stored = checksums(daemon.path("spool/alice-tree/track001"));
    EXPECT_GT(stored.size(), 50u);
    EXPECT_LT(stored.size(), 300u);
    for (const auto& file : stored) EXPECT_EQ(file.second, sent[file.first]) << file.first;
}

// A name whose command line would be longer than the server takes is
// refused by the client before anything of the tree goes out, and the error
// names it; the server never sees the name nor the file's bytes (which once
// ran as commands there).
TEST(ClientUpload, ANameTooLongForACommandLineIsRefusedBeforeSending) {
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", "alice:9unWNl20wPo:\n"}}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("tree");
    local.mkdir("t");
    local.write("t/plain", "p");
    std::string deep = "t";
    for (char d : {'a', 'b', 'c', 'd'}) {
        deep += "/" + std::string(250, d);
        local.mkdir(deep);
    }
    local.write(deep + "/file", "changePassword hijacked\n");
    Child client({kClient, "--port", std::to_string(daemon.port()), "--user", "alice", "--session", "tree", "--upload",
                  local / "t"},
                 {"SPINDRAKE_PASSWORD=secret"});
    std::string output = client.readAll(120);
    EXPECT_EQ(client.wait(), 1) << output;
    EXPECT_NE(output.find("too long for the server"), std::string::npos) << output;
    EXPECT_NE(output.find(deep.substr(2) + "/file"), std::string::npos) << "names the file";
    EXPECT_TRUE(checksums(daemon.path("spool/alice-tree/track001")).empty());
    Child again({kClient, "--port", std::to_string(daemon.port()), "--user", "alice", "--session", "tree", "--upload",
                 local / "t/plain"},
                {"SPINDRAKE_PASSWORD=secret"});
    std::string second = again.readAll(120);
    EXPECT_EQ(again.wait(), 0) << "the password is alice's still: " << second;
}

// A file that ends before the size it had when the tree was scanned is
// not stored filled up: the client ends with an error, what came before it
// is stored. A sysfs file gives that every time: 4096 bytes by stat, a few
// when read.
TEST(ClientUpload, AFileThatShrinksWhileSentIsNotStored) {
    const std::string shrinking = "/sys/devices/system/cpu/online";
    struct stat st;
    if (::stat(shrinking.c_str(), &st) != 0 || st.st_size <= static_cast<off_t>(TempDir::readFile(shrinking).size()))
        GTEST_SKIP() << shrinking << " does not read shorter than its size here";
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", "alice:9unWNl20wPo:\n"}}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("tree");
    local.mkdir("t");
    for (int f = 0; f < 20; ++f) local.write("t/f" + std::to_string(f), std::string(1000, 'a' + f));
    Child client({kClient, "--port", std::to_string(daemon.port()), "--user", "alice", "--session", "shrink",
                  "--upload", local / "t", "--upload", shrinking},
                 {"SPINDRAKE_PASSWORD=secret"});
    std::string output = client.readAll(120);
    EXPECT_EQ(client.wait(), 1) << output;
    EXPECT_NE(output.find("error: " + shrinking + " shrank while it was sent; it is not stored"), std::string::npos)
        << output;
    std::string track = daemon.path("spool/alice-shrink/track001");
    ASSERT_TRUE(daemontest::eventually([&] { return checksums(track).size() == 20; }, 60))
        << "the tree's 20 files: " << checksums(track).size();
    EXPECT_EQ(checksums(track), checksums(local / "t")) << "and nothing else";
}

// Every refusal is an error with a non-zero exit; the password never is
// an argument.
TEST(ClientUpload, RefusalsEndTheClientWithAnError) {
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", "alice:9unWNl20wPo:\n"}}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    struct Case {
        std::vector<std::string> arguments;
        std::string password;
        std::string error;
    } cases[] = {
        {{"--user", "alice"}, "wrong", "login: ERR Invalid password."},
        {{"--link", "nothing"}, "", "newSession: ERR Anonymous use is not permitted."},
        {{"--user", "alice", "--link", "missing"},
         "secret",
         "missing: ERR The file missing does not exist on the server"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kClient, "--port", std::to_string(daemon.port())};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        Child client(argv, {"SPINDRAKE_PASSWORD=" + c.password});
        std::string output = client.readAll();
        EXPECT_EQ(client.wait(), 1) << output;
        EXPECT_NE(output.find("error: " + c.error), std::string::npos) << output;
    }
    Child help({kClient, "--help"});
    std::string text = help.readAll();
    EXPECT_EQ(help.wait(), 0);
    EXPECT_NE(text.find("SPINDRAKE_PASSWORD"), std::string::npos);
    EXPECT_EQ(text.find("--password"), std::string::npos);
}
