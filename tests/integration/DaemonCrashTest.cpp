// SPDX-License-Identifier: GPL-2.0-or-later
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/ChildRegistry.h"
#include "integration/BurnSupport.h"

// A daemon killed while it writes takes its tools along, and its next start
// ends what they left behind.

using namespace burntest;

namespace {

// The recorder for this test: every run but the write is the simulated
// one. The write says who it is, starts a child of its own in its process
// group and then hangs, holding the image tool's pipe without reading it.
std::string hangingRecorder(const TestDaemon& daemon) {
    std::string script = daemon.path("hanging-recorder");
    daemon.write("hanging-recorder",
                 "#!/bin/sh\n"
                 "case \" $* \" in\n"
                 "  *\" -data \"*) ;;\n"
                 "  *) exec " +
                     SimulatedDrives::binDir() +
                     "/sim-cdrecord \"$@\" ;;\n"
                     "esac\n"
                     "sleep 300 </dev/null >/dev/null 2>&1 &\n"
                     "echo $! >" +
                     daemon.path("leftover.pid") +
                     "\n"
                     "echo $$ >" +
                     daemon.path("recorder.pid") +
                     "\n"
                     "exec sleep 300\n");
    ::chmod(script.c_str(), 0755);
    return script;
}

long pidIn(const TestDaemon& daemon, const std::string& name) {
    std::string text = daemon.read(name);
    return text.empty() ? 0 : std::atol(text.c_str());
}

// The running children of pid named name.
std::vector<long> childrenNamed(long pid, const std::string& name) {
    std::vector<long> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (struct dirent* e = ::readdir(proc)) {
        std::string stat = TempDir::readFile(std::string("/proc/") + e->d_name + "/stat");
        size_t open = stat.find('(');
        size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || stat.size() < close + 4) continue;
        long parent = std::atol(stat.c_str() + stat.find(' ', close + 2) + 1);
        if (parent == pid && stat.substr(open + 1, close - open - 1) == name && stat[close + 2] != 'Z')
            found.push_back(std::atol(e->d_name));
    }
    ::closedir(proc);
    return found;
}

bool endsWithin(long pid, int limitSeconds) {
    return daemontest::eventually([pid] { return !ChildRegistry::isRunning(pid); }, limitSeconds);
}

}  // namespace

TEST(DaemonCrash, ToolsDieWithTheDaemonAndTheNextStartEndsWhatTheyLeft) {
    TestDaemon daemon("imageOnTheFly on\n");
    daemon.write("etc/config", daemon.read("etc/config") + "cdrecordSimulationPath " + hangingRecorder(daemon) + "\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    openSession(c);
    // more than a pipe holds: the image tool waits for the recorder to read
    ASSERT_EQ(put(c, "big.bin", std::string(4 << 20, 'b')), "OK file stored");
    ASSERT_TRUE(c.client().send("burnSession\n"));

    long daemonPid = daemon.pid();
    std::vector<long> imageTools;
    ASSERT_TRUE(daemontest::eventually(
        [&] {
            imageTools = childrenNamed(daemonPid, "genisoimage");
            return pidIn(daemon, "recorder.pid") > 0 && pidIn(daemon, "leftover.pid") > 0 && !imageTools.empty();
        },
        120))
        << daemon.log();
    long recorder = pidIn(daemon, "recorder.pid");
    long leftover = pidIn(daemon, "leftover.pid");

    daemon.kill();
    EXPECT_TRUE(endsWithin(recorder, 30)) << "the recorder outlived the daemon";
    for (long tool : imageTools) EXPECT_TRUE(endsWithin(tool, 30)) << "the image tool outlived the daemon";
    // the recorder's own child is no child of the daemon's: only the next
    // start knows of it
    EXPECT_TRUE(ChildRegistry::isRunning(leftover));

    ASSERT_TRUE(daemon.start()) << daemon.log();
    EXPECT_TRUE(endsWithin(leftover, 30)) << daemon.log();
    EXPECT_TRUE(daemon.logHas("left by a run before")) << daemon.log();

    // whatever the daemon under test left, the test does not leave it
    imageTools.push_back(recorder);
    imageTools.push_back(leftover);
    for (long pid : imageTools)
        if (ChildRegistry::isRunning(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
}
