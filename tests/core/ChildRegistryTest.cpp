// SPDX-License-Identifier: GPL-2.0-or-later
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/ChildRegistry.h"
#include "core/Process.h"
#include "support/TempDir.h"

namespace {

using Record = ChildRegistry::Record;
using Facts = ChildRegistry::ProcessFacts;

// Waits, within a limit for a hung test, until the process no longer runs.
bool endsWithin(long pid, int limitSeconds) {
    // The steady clock keeps the limit right when the system time is changed meanwhile.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (ChildRegistry::isRunning(pid)) {
        // Looked at only after the process was seen running, so one that has ended counts as ended
        // even when the limit has passed.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// EXPECT rather than ASSERT, which cannot be used in a function that returns a value. After a
// failure the caller goes on with facts that were not filled in.
Facts factsOf(long pid) {
    Facts facts;
    EXPECT_TRUE(ChildRegistry::factsOf(pid, facts)) << pid;
    return facts;
}

// A shell that starts a sleep of its own and tells its pid, then waits.
std::unique_ptr<Process> toolWithAChild(long& child) {
    auto tool = std::make_unique<Process>("/bin/sh");
    tool->addPlainArg("-c");
    // A shell run with -c has no job control, so the sleep stays in the shell's process group. Its
    // streams go to /dev/null so that it does not hold the tool's output open, and "read x" keeps
    // the shell alive after the echo.
    tool->addPlainArg("sleep 60 </dev/null >/dev/null 2>&1 & echo $!; read x");
    tool->start(nullptr, false);
    const char* line = tool->readLine(30);
    // No line gives 0, which the caller must refuse before it uses the pid.
    child = line != nullptr ? std::atol(line) : 0;
    return tool;
}

// Only the boot id and the records are replaced; the daemon fields stay those of ownContents
// unless the caller sets them.
ChildRegistry::Contents contentsOf(const std::string& boot, const std::vector<Record>& records) {
    ChildRegistry::Contents contents = ChildRegistry::ownContents();
    contents.bootId = boot;
    contents.records = records;
    return contents;
}

// Each record line holds group, start ticks and program. The program is the rest of the line, so a
// path with a blank such as "/opt/my tools/sim-cdrecord" survives the round trip.
TEST(ChildRegistryText, TheFileAndItsFaults) {
    ChildRegistry::Contents contents;
    contents.bootId = "b00t";
    contents.daemon = 812;
    contents.daemonTicks = 1200;
    contents.records = {{4711, 123456, "/usr/bin/genisoimage"}, {99, 7, "/opt/my tools/sim-cdrecord"}};
    std::string text = ChildRegistry::format(contents);
    EXPECT_EQ(text, "boot b00t\ndaemon 812 1200\n4711 123456 /usr/bin/genisoimage\n99 7 /opt/my tools/sim-cdrecord\n");
    ChildRegistry::Contents read;
    ASSERT_TRUE(ChildRegistry::parse(text, read));
    EXPECT_EQ(read.bootId, "b00t");
    EXPECT_EQ(read.daemon, 812);
    EXPECT_EQ(read.daemonTicks, 1200u);
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[1].group, 99);
    EXPECT_EQ(read.records[1].startTicks, 7u);
    EXPECT_EQ(read.records[1].program, "/opt/my tools/sim-cdrecord");

    // One fault refuses the whole text: a missing or incomplete head, a word too many, a field
    // that is no number, or a number too large. Groups 1, 0 and -3 are refused too; kill(2) gives
    // zero and negative numbers a meaning of their own, and 1 is init.
    for (const char* bad :
         {"", "4711 1 x\n", "boot b\n4711 1 x\n", "boot b\ndaemon 812\n", "boot b\ndaemon 812 1 x\n",
          "boot b\ndaemon 812 1\n1 5 init\n", "boot b\ndaemon 812 1\n0 5 x\n", "boot b\ndaemon 812 1\n-3 5 x\n",
          "boot b\ndaemon 812 1\n12 x y\n", "boot b\ndaemon 812 1\n12\n", "boot b\ndaemon 812 1\n99999999999 1 x\n",
          "boot b\ndaemon 812 1\n12 99999999999999999999999 x\n"}) {
        ChildRegistry::Contents none;
        EXPECT_FALSE(ChildRegistry::parse(bad, none)) << bad;
        EXPECT_TRUE(none.records.empty()) << bad;
    }
}

TEST(ChildRegistryText, StatFieldsAndShortNames) {
    // The name may itself hold blanks and parentheses, so it reaches to the last ')'. Counted from
    // there, S is field 3, the group 300 is field 5 and the start time 98765 is field 22.
    Facts facts;
    ASSERT_TRUE(ChildRegistry::parseStat(
        "321 (a (b) c) S 1 300 300 0 -1 4194560 100 0 0 0 0 0 0 0 20 0 1 0 98765 1000 100\n", facts));
    EXPECT_EQ(facts.pid, 321);
    EXPECT_EQ(facts.name, "a (b) c");
    EXPECT_EQ(facts.state, 'S');
    EXPECT_EQ(facts.group, 300);
    EXPECT_EQ(facts.startTicks, 98765u);
    // Cut off before the start time, without which a pid cannot be told from a later use of the
    // same number.
    EXPECT_FALSE(ChildRegistry::parseStat("321 (sleep) S 1 300", facts));
    EXPECT_FALSE(ChildRegistry::parseStat("", facts));

    // The kernel keeps 15 characters of a process name, so the 16 of "dvd+rw-mediainfo" lose the
    // last one. A recorded path has to be shortened the same way before it can match.
    EXPECT_EQ(ChildRegistry::shortName("/usr/bin/genisoimage"), "genisoimage");
    EXPECT_EQ(ChildRegistry::shortName("/usr/bin/dvd+rw-mediainfo"), "dvd+rw-mediainf");
    EXPECT_EQ(ChildRegistry::shortName("cdrecord"), "cdrecord");
}

TEST(ChildRegistryText, LeaderAndMembers) {
    // A leader must match in pid, start ticks, short name and user (42 here). A member needs the
    // group and the user, a pid other than the leader's, and a start no earlier than the leader's:
    // 1003 passes against 1000, 999 does not. Its name does not matter, since a tool may start
    // other programs.
    Record record{300, 1000, "/usr/bin/growisofs"};
    struct Case {
        const char* what;
        Facts facts;
        bool leader;
        bool member;
    } cases[] = {
        {"the leader", {300, 300, 1000, "growisofs", 'S', 42}, true, false},
        {"a pid used again", {300, 300, 1001, "growisofs", 'S', 42}, false, false},
        {"another program", {300, 300, 1000, "bash", 'S', 42}, false, false},
        {"another user's", {300, 300, 1000, "growisofs", 'S', 0}, false, false},
        {"its image tool", {301, 300, 1003, "genisoimage", 'S', 42}, false, true},
        {"older than the leader", {302, 300, 999, "genisoimage", 'S', 42}, false, false},
        {"another group", {303, 310, 1003, "genisoimage", 'S', 42}, false, false},
        {"another user's member", {304, 300, 1003, "genisoimage", 'S', 0}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChildRegistry::isLeader(record, c.facts, 42), c.leader) << c.what;
        EXPECT_EQ(ChildRegistry::isMember(record, c.facts, 42), c.member) << c.what;
    }
}

TEST(ChildRegistry, RecordsEachToolWhileItRuns) {
    TempDir dir("children");
    std::string path = dir / "children";
    // Must come before start, which writes the record to this path.
    ChildRegistry::recordIn(path);
    auto tool = std::make_unique<Process>("/bin/sleep");
    tool->addPlainArg("60");
    tool->start(nullptr, false);
    std::string pid = std::to_string(tool->getPid());
    std::string text = TempDir::readFile(path);
    // rfind with position 0 finds the text only at the very beginning: the head comes first, then
    // the records.
    EXPECT_EQ(text.rfind(ChildRegistry::format(ChildRegistry::ownContents()), 0), 0u) << text;
    // The line ends on both sides make the match a whole line, not the tail of a longer number.
    EXPECT_NE(text.find("\n" + pid + " " + std::to_string(factsOf(tool->getPid()).startTicks) + " /bin/sleep\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(factsOf(tool->getPid()).group, tool->getPid()) << "the tool leads a group of its own";
    tool->terminate();
    // Ending the tool takes its record out again and leaves the head.
    EXPECT_EQ(TempDir::readFile(path), ChildRegistry::format(ChildRegistry::ownContents()));
    ChildRegistry::recordIn("");
}

TEST(ChildRegistry, EndsWhatARunBeforeLeftAndNothingElse) {
    TempDir dir("children");
    std::string path = dir / "children";
    long child = 0;
    std::unique_ptr<Process> left = toolWithAChild(child);
    ASSERT_GT(child, 0);
    // The file will not name the child, so it can be found only through the shell's group.
    ASSERT_EQ(factsOf(child).group, left->getPid());
    // two processes whose numbers the file names but which are not what it
    // recorded: a pid handed on, and another program
    Process reused("/bin/sleep");
    reused.addPlainArg("60");
    reused.start(nullptr, false);
    Process other("/bin/sleep");
    other.addPlainArg("60");
    other.start(nullptr, false);
    // Only the first record fits its process. The second has a start time one tick off, and the
    // third a program whose short name is not "sleep".
    std::vector<Record> records{
        {left->getPid(), factsOf(left->getPid()).startTicks, "/bin/sh"},
        {reused.getPid(), factsOf(reused.getPid()).startTicks + 1, "/bin/sleep"},
        {other.getPid(), factsOf(other.getPid()).startTicks, "/usr/bin/genisoimage"},
    };

    // after a reboot the numbers mean nothing
    dir.write("children", ChildRegistry::format(contentsOf("another-boot", records)));
    EXPECT_EQ(ChildRegistry::endLeftovers(path), 0);
    EXPECT_TRUE(ChildRegistry::isRunning(left->getPid()));

    // nor while the daemon that wrote the file runs: a second one on the
    // same directories must not end the first one's tools
    Process writer("/bin/sleep");
    writer.addPlainArg("60");
    writer.start(nullptr, false);
    // The boot id is now the right one, so only the running writer holds endLeftovers back.
    ChildRegistry::Contents running = contentsOf(ChildRegistry::bootId(), records);
    running.daemon = writer.getPid();
    running.daemonTicks = factsOf(writer.getPid()).startTicks;
    dir.write("children", ChildRegistry::format(running));
    EXPECT_EQ(ChildRegistry::endLeftovers(path), 0);
    EXPECT_TRUE(ChildRegistry::isRunning(left->getPid()));
    writer.terminate();

    // The same text as before; the only change is that the writer has ended. It is written again
    // so that this call does not depend on what the last one left of the file.
    dir.write("children", ChildRegistry::format(running));
    EXPECT_EQ(ChildRegistry::endLeftovers(path), 2) << "the tool and its child";
    // The shell is this process's own child, so its result can be asked for; the sleep is not, and
    // can only be watched until it is gone.
    EXPECT_EQ(left->getResult(), Process::kSignalBase + SIGKILL);
    EXPECT_TRUE(endsWithin(child, 30));
    EXPECT_TRUE(ChildRegistry::isRunning(reused.getPid()));
    EXPECT_TRUE(ChildRegistry::isRunning(other.getPid()));
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the file is read once";
    reused.terminate();
    other.terminate();
}

}  // namespace
