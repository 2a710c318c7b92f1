// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "integration/BurnSupport.h"
#include "support/TestClient.h"

// spindrake-client on a terminal, as a person sees it: the client runs in
// a tmux pane of a tmux server of this test's own, and the test reads the
// screen.

using namespace burntest;

namespace {

const std::string kClient = SPINDRAKE_BUILD_DIR "/bin/spindrake-client";
const char kTmux[] = "/usr/bin/tmux";

// A private tmux server on its own socket; the destructor ends it.
class Terminal {
public:
    explicit Terminal(const std::vector<std::string>& env) : env_(env) {}
    ~Terminal() { endServer(); }

    // Runs the shell command in a new pane of a new tmux server and waits,
    // at most limit seconds, until it has ended; the screen then. Each run
    // has a server on a socket of its own: a new session on the socket of a
    // server that is still ending would end with it.
    std::string run(const std::string& command, int limit) {
        endServer();
        socket_ = "spindrake-test-" + std::to_string(::getpid()) + "-" + std::to_string(++runs_);
        tmux({"new-session", "-d", "-x", "200", "-y", "100", command + "; echo EXIT=$?; sleep 600"});
        std::string screen;
        daemontest::eventually(
            [&] {
                screen = tmux({"capture-pane", "-p", "-J"});
                return screen.find("EXIT=") != std::string::npos;
            },
            limit);
        return screen;
    }

private:
    void endServer() {
        if (!socket_.empty()) tmux({"kill-server"});
    }

    std::string tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {kTmux, "-L", socket_, "-f", "/dev/null"});
        Child child(args, env_);
        child.closeStdin();
        std::string output = child.readAll(30);
        child.wait(30);
        return output;
    }

    std::vector<std::string> env_;
    std::string socket_;
    int runs_ = 0;
};

}  // namespace

TEST(ClientTerminal, ABurnADvdBurnAndARefusedMediumInWords) {
    if (::access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is missing (scripts/setup installs it)";
    TestDaemon::Options options;
    options.layout = TestDaemon::Simulation;
    TestDaemon daemon(options);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("terminal");
    local.mkdir("tree");
    local.write("tree/readme.txt", "seen on a terminal\n");
    local.write("tree/data.bin", std::string(2000000, 't'));
    std::vector<std::string> env = daemon.environment();
    env.push_back("TERM=xterm");
    Terminal terminal(env);
    std::string client = kClient + " --port=" + std::to_string(daemon.port());

    std::string cd = terminal.run(client + " burn " + local / "tree" + " --verify", kJobLimit);
    EXPECT_NE(cd.find("EXIT=0"), std::string::npos) << cd;
    for (const char* words : {"writer reserved, looking for a disc in it", "making the image", "writing the disc",
                              " KB onto a CD-R in writer No. 2 (SPNDRK VIRTUAL RW 1.00). Verified: no differences.",
                              "The virtual writer put the disc out as the disc file "})
        EXPECT_NE(cd.find(words), std::string::npos) << words << "\n" << cd;
    EXPECT_EQ(cd.find("burnSession: OK"), std::string::npos) << cd;

    std::string dvd = terminal.run(client + " burn " + local / "tree" + " --medium=DVD+RW", kJobLimit);
    EXPECT_NE(dvd.find("EXIT=0"), std::string::npos) << dvd;
    for (const char* words : {"writing the DVD", "onto a DVD+RW in writer No. 4 (SPNDRK VIRTUAL DVDRW 1.00)."})
        EXPECT_NE(dvd.find(words), std::string::npos) << words << "\n" << dvd;
    for (const char* raw : {"CD detected", "cdrecord started", "CD-writer", "Please insert"})
        EXPECT_EQ(dvd.find(raw), std::string::npos) << raw << "\n" << dvd;

    std::string refused = terminal.run(client + " burn " + local / "tree" + " --medium=CD-X", kJobLimit);
    EXPECT_NE(refused.find("EXIT=1"), std::string::npos) << refused;
    EXPECT_NE(refused.find("error: setMedium: ERR No CD-X writer available!"), std::string::npos) << refused;
    EXPECT_NE(refused.find("none of the server's writers writes that medium"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("files,"), std::string::npos) << "nothing uploaded\n" << refused;
}
