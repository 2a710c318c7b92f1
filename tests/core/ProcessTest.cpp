// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/Exception.h"
#include "core/Log.h"
#include "core/Process.h"
#include "core/String.h"
#include "core/StringBuffer.h"
#include "support/LogCapture.h"
#include "support/ThrownMessage.h"

namespace {

using Lines = std::vector<std::string>;

// A tool for the tests: /bin/sh running one script.
std::unique_ptr<Process> shell(const char* script) {
    auto p = std::make_unique<Process>("/bin/sh");
    p->addPlainArg("-c");
    // The script goes in as one argument, blanks included; addArgs would split it.
    p->addArg(new String(script));
    return p;
}

// Reads until readLine returns null at the end of output. A tool that falls silent does not hang
// the test, since the read then throws a time-out.
Lines readAll(Process& p) {
    Lines lines;
    while (const char* line = p.readLine(30)) lines.emplace_back(line);
    return lines;
}

std::set<int> openDescriptors() {
    std::set<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    // Opening the directory uses a descriptor that is listed as well. It is left out, so that two
    // calls give equal sets when nothing else has changed.
    int own = ::dirfd(dir);
    while (struct dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) fds.insert(std::atoi(e->d_name));
    }
    ::closedir(dir);
    return fds;
}

// A missing file gives an empty string, the same as an empty file.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The log's entries without their "hhmmss Tnnnnn Ln " head.
Lines entries(const LogCapture& capture) {
    Lines out;
    std::istringstream in(capture.text());
    for (std::string line; std::getline(in, line);) out.push_back(line.size() > 17 ? line.substr(17) : line);
    return out;
}

// Compares whole entries, so a longer line that merely includes the wanted text does not count.
bool contains(const Lines& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
        if (line == wanted) return true;
    }
    return false;
}

// Removes what a test left below a LogCapture's directory, before the
// capture removes the directory itself.
struct RemoveTree {
    // Declare the object after the LogCapture: locals are destroyed in reverse order, so the
    // contents go first and the capture finds its directory empty.
    std::string dir;
    ~RemoveTree() {
        ::nftw(
            dir.c_str(),
            [](const char* path, const struct stat*, int, struct FTW* at) {
                // Level 0 is the directory itself, which is left to the capture. FTW_DEPTH visits
                // contents before their directory, so each directory is empty when its turn comes,
                // and FTW_PHYS removes links without following them.
                if (at->level > 0) ::remove(path);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
};

}  // namespace

// An ordinary exit gives its own code. Death by a signal gives 1000 plus the signal number, so
// kill -9 becomes 1009, which no exit code can equal. A program that cannot be executed gives 128,
// a working directory that cannot be entered 129.
TEST(Process, ExitResultMapping) {
    struct Case {
        const char* program;
        std::vector<const char*> args;
        const char* workDir;
        int result;
    } cases[] = {
        {"/bin/sh", {"-c", "exit 3"}, nullptr, 3},
        {"/bin/sh", {"-c", "exit 0"}, nullptr, 0},
        {"/bin/sh", {"-c", "kill -9 $$"}, nullptr, 1009},
        {"/bin/sh", {"-c", "kill -15 $$"}, nullptr, 1015},
        {"sh", {"-c", "exit 7"}, nullptr, 7},  // found through PATH
        {"/nonexistent/tool", {}, nullptr, 128},
        {"spindrake-no-such-tool", {}, nullptr, 128},
        {"/etc/passwd", {}, nullptr, 128},  // not executable
        {"/bin/sh", {"-c", "exit 0"}, "/nonexistent/dir", 129},
        {"/bin/sh", {"-c", "test \"$(pwd)\" = /tmp"}, "/tmp", 0},
    };
    for (const Case& c : cases) {
        Process p(c.program);
        for (const char* arg : c.args) p.addPlainArg(arg);
        p.start(c.workDir, false);
        // Output and standard error share one pipe here, so this also shows that a failed start
        // prints no message of its own into the tool's output.
        EXPECT_EQ(readAll(p), Lines{}) << c.program;
        EXPECT_EQ(p.getResult(), c.result) << c.program << " " << (c.args.empty() ? "" : c.args.back());
    }
}

TEST(Process, ResultIsCollectedOnce) {
    Process unstarted("/bin/true");
    // -1 stands for "never started"; neither call may wait for or signal anything.
    EXPECT_EQ(unstarted.getResult(), -1);
    EXPECT_EQ(unstarted.terminate(), -1);

    auto p = shell("exit 5");
    EXPECT_EQ(p->run(), 5);
    // a second wait would fail (256): the value is the stored one
    EXPECT_EQ(p->getResult(), 5);
    // After collection terminate() returns the stored result as well, without turning it into a
    // signal result.
    EXPECT_EQ(p->terminate(), 5);
}

TEST(Process, ReadsLinesOfOutputAndStandardError) {
    // The doubled backslashes leave \n and \r for the shell's printf. The carriage return is
    // dropped with the newline, and the last piece counts as a line although no newline ends it.
    auto p = shell("printf 'one\\ntwo\\r\\n'; echo err >&2; printf 'last'");
    p->start(nullptr, false);
    EXPECT_EQ(readAll(*p), (Lines{"one", "two", "err", "last"}));
    EXPECT_EQ(p->getResult(), 0);

    // separated: the lines come from standard error, the output stays raw
    auto q = shell("echo data; echo message >&2");
    // The second argument gives standard error a pipe of its own. readLine then serves that pipe,
    // and the output has to be fetched with readStdout.
    q->start(nullptr, true);
    EXPECT_GE(q->stderrFd(), 0);
    EXPECT_EQ(readAll(*q), (Lines{"message"}));
    std::string raw;
    char block[64];
    for (;;) {
        // The output pipe does not block: an early read fails with EAGAIN and the loop waits
        // again. Zero is the end of the output, and any other error ends the loop too.
        q->waitForIo();
        ssize_t n = q->readStdout(block, sizeof block);
        if (n <= 0) {
            if (n < 0 && errno == EAGAIN) continue;
            break;
        }
        raw.append(block, n);
    }
    EXPECT_EQ(raw, "data\n");
    EXPECT_EQ(q->getResult(), 0);
}

TEST(Process, StandardInputFromPipeOrDescriptor) {
    auto p = shell("read x; echo \"[$x]\"");
    p->start(nullptr, false);
    // The newline is part of the four bytes; the shell's read needs it to complete its line.
    EXPECT_EQ(p->writeStdin("abc\n", 4), 4);
    p->closeStdin();
    EXPECT_EQ(p->stdinFd(), -1);
    EXPECT_EQ(readAll(*p), (Lines{"[abc]"}));
    EXPECT_EQ(p->getResult(), 0);

    int fed[2];
    ASSERT_EQ(::pipe2(fed, O_CLOEXEC), 0);
    // Four bytes fit into the pipe without a reader. The writing end is closed right after,
    // otherwise cat would never see the end of its input.
    ASSERT_EQ(::write(fed[1], "fed\n", 4), 4);
    ::close(fed[1]);
    auto q = std::make_unique<Process>("/bin/cat");
    q->setStdin(fed[0]);
    q->start(nullptr, false);
    // fcntl fails on a closed descriptor. The Process owns what setStdin was given, so the caller
    // must not close it again.
    EXPECT_EQ(::fcntl(fed[0], F_GETFD), -1) << "the given descriptor is closed after the fork";
    EXPECT_EQ(readAll(*q), (Lines{"fed"}));
    EXPECT_EQ(q->getResult(), 0);

    // a child that reads its input to the end does not keep getResult waiting
    auto r = std::make_unique<Process>("/bin/cat");
    r->start(nullptr, false);
    // cat ends only when its input ends, and the test never calls closeStdin. getResult must
    // therefore close the writing end before it waits.
    EXPECT_EQ(r->getResult(), 0);
}

TEST(Process, ReadLineTimeoutThrowsAndTerminateEndsTheChild) {
    // exec puts sleep in the place of the shell, so the signal hits the sleeping process itself
    // and no grandchild is left holding the pipe.
    auto p = shell("echo first; exec sleep 60");
    p->start(nullptr, false);
    EXPECT_STREQ(p->readLine(30), "first");
    Thrown thrown = thrownBy([&] { p->readLine(1); });
    EXPECT_EQ(thrown.message, "timeout");
    EXPECT_EQ(thrown.kind, Exception::Kind::TIMEOUT);
    // 1000 + 15: the child died of SIGTERM.
    EXPECT_EQ(p->terminate(), 1015);
}

// A tool that ignores SIGTERM is killed after the grace time, so that a
// limit on a hung tool is a limit.
TEST(Process, TerminateKillsAToolThatIgnoresIt) {
    // An ignored signal stays ignored across exec, so sleep ignores SIGTERM just as the shell did.
    auto p = shell("trap '' TERM; echo ready; exec sleep 60");
    p->start(nullptr, false);
    // Waiting for this line makes sure that the trap is set; an earlier SIGTERM would simply end
    // the shell.
    EXPECT_STREQ(p->readLine(30), "ready");
    EXPECT_EQ(p->terminate(), Process::kSignalBase + SIGKILL);
}

namespace {

// A tool whose line parser gives up on the first line.
class RefusingTool : public Process {
public:
    RefusingTool() : Process("/bin/echo") {}
    // Stands in for a parser in a derived class. The base class reaches it through the virtual
    // call, so no child needs to be started.
    const char* readLine(int) override { throw new Exception("unparsable line"); }
};

}  // namespace

TEST(Process, TimedReadTellsLineTimeoutAndEnd) {
    auto p = shell("echo first; printf 'half'; sleep 2; echo ' done'; exec sleep 60");
    p->start(nullptr, false);
    Process::TimedLine line = p->readLineWithin(30);
    EXPECT_STREQ(line.text, "first");
    EXPECT_FALSE(line.timedOut);
    // By now at most "half" has arrived, without a newline, so there is no line to return. The
    // rest follows after two seconds of sleep.
    line = p->readLineWithin(1);
    EXPECT_TRUE(line.timedOut);
    EXPECT_EQ(line.text, nullptr);
    // what arrived before the time ran out stays for the next call
    EXPECT_STREQ(p->readLineWithin(30).text, "half done");

    // The tool now sleeps for 60 seconds. readLineOrStop terminates it before throwing, with the
    // given text in place of the plain "timeout".
    Thrown stopped = thrownBy([&] { p->readLineOrStop(1, "tool timeout"); });
    EXPECT_EQ(stopped.message, "tool timeout");
    EXPECT_EQ(stopped.kind, Exception::Kind::TIMEOUT);
    EXPECT_EQ(p->getResult(), 1015) << "the silent tool was terminated";

    auto q = shell("printf 'last'");
    q->start(nullptr, false);
    EXPECT_STREQ(q->readLineOrStop(30, "tool timeout"), "last");
    line = q->readLineWithin(30);
    // Null text alone does not tell the two cases apart; callers have to look at timedOut to know
    // whether the tool is still running.
    EXPECT_EQ(line.text, nullptr);
    EXPECT_FALSE(line.timedOut) << "the end of output is no time-out";
    EXPECT_EQ(q->getResult(), 0);

    // only a time-out is taken as one: the parser's own failure goes on
    RefusingTool refusing;
    Thrown refused = thrownBy([&] { refusing.readLineWithin(30); });
    EXPECT_EQ(refused.message, "unparsable line");
    // The kind stays that of the parser's exception, so a caller that checks for TIMEOUT does not
    // mistake it for a slow tool.
    EXPECT_EQ(refused.kind, Exception::Kind::GENERAL);
}

TEST(Process, WaitForIoTellsWhichPipeIsReady) {
    // The child says something on standard error, then waits for input
    // before it writes its output.
    auto p = shell("echo message >&2; read x; echo \"out $x\"; exec 0<&- 2>&-; exec sleep 60");
    p->start(nullptr, true);
    Process::IoReady ready = p->waitForIo(Process::OUTPUT | Process::ERRORS, 30);
    EXPECT_TRUE(ready.errors);
    // The child is stuck in read until it gets input, so its output cannot be ready yet.
    EXPECT_FALSE(ready.output);
    EXPECT_FALSE(ready.timedOut);
    EXPECT_STREQ(p->readLine(30), "message");
    ready = p->waitForIo(Process::INPUT, 30);
    // An empty pipe has room, so input is ready at once, whether or not the child is reading.
    EXPECT_TRUE(ready.input);
    EXPECT_FALSE(ready.inputClosed);
    ASSERT_EQ(p->writeStdin("in\n", 3), 3);
    ready = p->waitForIo(Process::OUTPUT, 30);
    EXPECT_TRUE(ready.output);
    char block[64];
    // "out in" and the newline make 7 bytes.
    EXPECT_EQ(p->readStdout(block, sizeof block), 7);
    // the end of a pipe is ready too; once standard error has ended, the
    // child has closed its input as well
    EXPECT_TRUE(p->waitForIo(Process::ERRORS, 30).errors);
    EXPECT_EQ(p->readLine(30), nullptr);
    ready = p->waitForIo(Process::INPUT, 30);
    EXPECT_TRUE(ready.input);
    // A pipe whose reader is gone counts as ready too; inputClosed tells a caller that writing to
    // it is pointless.
    EXPECT_TRUE(ready.inputClosed);

    // the silent tool: the time runs out
    ready = p->waitForIo(Process::OUTPUT, 1);
    EXPECT_TRUE(ready.timedOut);
    EXPECT_FALSE(ready.output || ready.errors || ready.input);

    // the error pipe of another tool, whose output feeds this one
    auto feeder = shell("echo feeder >&2; exec sleep 60");
    feeder->start(nullptr, true);
    // The third argument brings in the other tool's error pipe. The output watched is still that
    // of p, which stays silent.
    ready = p->waitForIo(Process::OUTPUT | Process::ERRORS, 30, feeder.get());
    EXPECT_TRUE(ready.errors);
    EXPECT_FALSE(ready.output);

    // nothing left to watch: no wait at all
    p->closeStdin();
    ready = p->waitForIo(Process::INPUT, 0);
    // With no descriptor to watch, the call returns with every flag clear, even timedOut, so a
    // loop must not wait for one of them to be set.
    EXPECT_FALSE(ready.input || ready.timedOut);
    EXPECT_EQ(p->terminate(), 1015);
    EXPECT_EQ(feeder->terminate(), 1015);
}

TEST(Process, ArgumentLimits) {
    Process p("/bin/echo");
    // The program name is argument 0, so the count starts at 1 and addArg returns the new count:
    // adding the number 1 gives 2. The loop stops at kMaxArgs, which is 255 with the program
    // included.
    for (int i = 1; i < Process::kMaxArgs; ++i) EXPECT_EQ(p.addArg("%d", i), i + 1);
    EXPECT_EQ(p.getArgc(), 255);
    EXPECT_EQ(thrownMessage([&] { p.addPlainArg("one-too-many"); }), "Process::addArg: to many args");
    // the string is consumed also when the argument is refused (the leak check sees it)
    EXPECT_EQ(thrownMessage([&] { p.addArg(new String("refused")); }), "Process::addArg: to many args");
    EXPECT_EQ(thrownMessage([&] { p.addArgs("x y"); }), "Process::addArg: to many args");
    EXPECT_EQ(p.getArgc(), 255);
    // The entry after the last argument is null, the end mark that exec expects, even when the
    // list is full.
    EXPECT_EQ(p.getArg(255), nullptr);
    // all 254 arguments reach the tool
    p.start(nullptr, false);
    Lines lines = readAll(p);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 6), "1 2 3 ");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 8), " 253 254");
    EXPECT_EQ(p.getResult(), 0);

    Process cut("/bin/echo");
    cut.addPlainArg(std::string(2000, 'x'));
    cut.addArg(new String(std::string(2000, 'y')));
    cut.addArg("%d%s", 7, std::string(2000, 'z').c_str());
    // Each way of adding cuts an argument to 1023 characters without an error. In the formatted
    // one the limit covers the whole result: "7" leaves room for 1022 of the 2000 z's.
    EXPECT_EQ(std::string(cut.getArg(1)), std::string(1023, 'x'));
    EXPECT_EQ(std::string(cut.getArg(2)), std::string(1023, 'y'));
    EXPECT_EQ(std::string(cut.getArg(3)), "7" + std::string(1022, 'z'));
}

TEST(Process, AddArgsSplitsAtBlanksAndTabsAndTakesTextLiterally) {
    Process p("/bin/echo");
    // A run of blanks and tabs separates only once, and those at either end make no empty
    // argument. The count of 3 is the program plus two words.
    p.addArgs("  -v\t -eject  ");
    ASSERT_EQ(p.getArgc(), 3);
    EXPECT_STREQ(p.getArg(1), "-v");
    EXPECT_STREQ(p.getArg(2), "-eject");
    p.addArgs("100%s\t%d");
    p.addArg(new String("a%n b"));
    p.addPlainArg("50%d");
    p.addPlainArg(std::string("%s%s"));
    p.addArgs("");
    p.addArgs(" \t ");
    // 3 + 2 words from the split + 3 single arguments = 8. The last two addArgs calls hold no word
    // and add nothing. Percent signs stay as they are, because only the addArg form with a format
    // interprets them.
    ASSERT_EQ(p.getArgc(), 8);
    EXPECT_STREQ(p.getArg(3), "100%s");
    EXPECT_STREQ(p.getArg(4), "%d");
    EXPECT_STREQ(p.getArg(5), "a%n b");
    EXPECT_STREQ(p.getArg(6), "50%d");
    EXPECT_STREQ(p.getArg(7), "%s%s");
    StringBuffer text;
    p.toString(text);
    // The text is for reading only: "a%n b" is one argument but gets no quotes, so the command
    // cannot be split back from it.
    EXPECT_EQ(String(text), "Process: </bin/echo -v -eject 100%s %d a%n b 50%d %s%s>");
}

TEST(Process, LogCommandLineLayout) {
    LogCapture capture(4);
    Process p("/usr/bin/wodim");
    for (int i = 1; i <= 10; ++i) p.addArg("arg%d", i);
    p.logCommandLine();
    Lines got = entries(capture);
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got[0], "Process: \"/usr/bin/wodim\"");
    // The number is right-aligned in 8 columns, 7 blanks before 1 and 6 before 10, so the
    // arguments line up.
    EXPECT_EQ(got[1], "       1: \"arg1\"");
    EXPECT_EQ(got[9], "       9: \"arg9\"");
    EXPECT_EQ(got[10], "      10: \"arg10\"");
}

TEST(Process, OutputCopyGoesToTheLogUpToLevelNine) {
    LogCapture capture(5);
    RemoveTree cleanup{capture.dir()};
    std::string copyFile = capture.dir() + "/tools/out1";
    auto p = shell("echo hello; printf 'last'");
    p->setOutputCopy(copyFile.c_str());
    p->start(nullptr, false);
    EXPECT_EQ(readAll(*p), (Lines{"hello", "last"}));
    EXPECT_EQ(p->getResult(), 0);
    char prefix[16];
    // Copied lines are marked with the child's pid, so the output of several tools can be told
    // apart in one log. The pid is still available after the result was collected.
    std::snprintf(prefix, sizeof prefix, "S%05d ", p->getPid());
    Lines got = entries(capture);
    EXPECT_TRUE(contains(got, std::string(prefix) + "hello")) << capture.text();
    EXPECT_TRUE(contains(got, std::string(prefix) + "last")) << capture.text();
    struct stat st;
    EXPECT_NE(::stat(copyFile.c_str(), &st), 0) << "no file below level 10";

    // without a copy set, nothing is copied
    auto quiet = shell("echo unseen");
    EXPECT_EQ(quiet->run(), 0);
    EXPECT_EQ(capture.text().find("unseen"), std::string::npos);
}

TEST(Process, OutputCopyGoesToAFileAboveLevelNine) {
    LogCapture capture(10);
    RemoveTree cleanup{capture.dir()};
    // Neither tools nor sub exists yet; setting the copy and running the tool has to create them.
    std::string copyFile = capture.dir() + "/tools/sub/out1";
    auto p = shell("echo hello; echo world");
    p->setOutputCopy(copyFile.c_str());
    EXPECT_EQ(p->run(), 0);
    EXPECT_EQ(fileText(copyFile), "hello\nworld\n");
    EXPECT_EQ(capture.text().find(" hello"), std::string::npos);

    // a file that cannot be opened falls back to the log
    auto q = shell("echo fallback");
    // No directory can be created under /proc, so opening the file is bound to fail.
    q->setOutputCopy("/proc/no-such-dir/out");
    EXPECT_EQ(q->run(), 0);
    char entry[32];
    std::snprintf(entry, sizeof entry, "S%05d fallback", q->getPid());
    EXPECT_TRUE(contains(entries(capture), entry)) << capture.text();
}

TEST(Process, ChildTraceAndDebugLines) {
    LogCapture capture(1);
    RemoveTree cleanup{capture.dir()};
    capture.log().setDebugSelection("Process::start,Process::getResult");
    std::string okPid;
    {
        Process ok("/bin/true");
        EXPECT_EQ(ok.run(), 0);
        Process bad("/nonexistent/tool");
        EXPECT_EQ(bad.run(), 128);
        okPid = std::to_string(ok.getPid());
        // The child notes its progress in a file named after its pid. A successful exec replaces
        // the code that would write the 5, so only the failed one gets that far.
        EXPECT_EQ(fileText(capture.dir() + "/childs/" + okPid), "1\n2\n3\n4\n");
        EXPECT_EQ(fileText(capture.dir() + "/childs/" + std::to_string(bad.getPid())), "1\n2\n3\n4\n5\n");
    }
    Lines got = entries(capture);
    EXPECT_TRUE(contains(got, "Process::start start() /bin/true " + okPid)) << capture.text();
    // The -1 is the result as it stood on entry to getResult, before the child was collected.
    EXPECT_TRUE(contains(got, "Process::getResult getResult() " + okPid + " -1")) << capture.text();
    EXPECT_TRUE(contains(got, "Process ~Process() /bin/true " + okPid + " result = 0")) << capture.text();

    // without the selection no trace is written
    capture.log().setDebugSelection("");
    Process plain("/bin/true");
    EXPECT_EQ(plain.run(), 0);
    struct stat st;
    EXPECT_NE(::stat((capture.dir() + "/childs/" + std::to_string(plain.getPid())).c_str(), &st), 0);
}

TEST(Process, KillSendsTermOrLeavesTheCancelMarker) {
    LogCapture capture(5);
    auto p = shell("exec sleep 60");
    p->start(nullptr, false);
    p->kill();
    // kill() only sends the signal; the child remains to be collected here.
    EXPECT_EQ(p->getResult(), 1015);
    std::string pid = std::to_string(p->getPid());
    Lines got = entries(capture);
    EXPECT_TRUE(contains(got, "kill " + pid));
    EXPECT_TRUE(contains(got, "kill " + pid + " = 0"));
    // Once collected, the pid may belong to a foreign process, so it must not be signalled again.
    p->kill();  // collected: nothing happens
    EXPECT_EQ(p->getResult(), 1015);

    // A child that cannot be signalled: here one reaped behind the
    // object's back, so the signal fails with ESRCH.
    auto q = std::make_unique<Process>("/bin/true");
    q->start(nullptr, false);
    int status;
    // This takes the child away from the object, which still believes it is running and will try
    // to signal it.
    ASSERT_EQ(::waitpid(q->getPid(), &status, 0), q->getPid());
    std::string marker = "/tmp/KVXcancel-" + std::to_string(q->getPid());
    ::unlink(marker.c_str());
    q->kill();
    struct stat st;
    // lstat looks at the entry itself, so a link in this place would show up as a link and not as
    // the file it points to.
    EXPECT_EQ(::lstat(marker.c_str(), &st), 0) << "cancel marker";
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_TRUE(contains(entries(capture), "kill " + std::to_string(ESRCH) + " " + std::strerror(ESRCH)));
    ::unlink(marker.c_str());

    // the marker never follows a link someone put in its place
    std::string target = capture.dir() + "/victim";
    // The target does not exist. Had kill() opened the marker through the link, the target would
    // have been created, and the stat below would find it.
    ASSERT_EQ(::symlink(target.c_str(), marker.c_str()), 0);
    q->kill();
    EXPECT_NE(::stat(target.c_str(), &st), 0) << "link followed";
    ::unlink(marker.c_str());
}

TEST(Process, NoDescriptorOrZombieIsLeftBehind) {
    // Taken before any Process exists, to be compared once both blocks have destroyed theirs.
    std::set<int> before = openDescriptors();
    {
        Process unstarted("/bin/true");
        unstarted.addPlainArg("x");
        Process givenStdin("/bin/cat");
        int fed[2];
        ASSERT_EQ(::pipe2(fed, O_CLOEXEC), 0);
        ::close(fed[1]);
        givenStdin.setStdin(fed[0]);  // never started: the destructor closes it
        Process finished("/bin/true");
        EXPECT_EQ(finished.run(), 0);
        auto running = shell("exec sleep 60");  // destroyed while running: killed and reaped
        running->start(nullptr, false);
        auto unread = shell("echo never read");
        unread->start(nullptr, true);
        Process notExecuted("/nonexistent/tool");
        notExecuted.start(nullptr, false);
        Process twice("/bin/true");
        twice.start(nullptr, false);
        // The refused second start must leave the first child intact, so that the destructor can
        // still reap it and close its pipes.
        EXPECT_EQ(thrownMessage([&] { twice.start(nullptr, false); }), "Process::start: already started");
    }
    {
        // a failure before the fork (the log directory lookup throws)
        LogCapture capture(1);
        capture.log().setLogDirSource([]() -> std::string { throw new Exception("logDir does not exist"); });
        Process failing("/bin/true");
        int fed[2];
        ASSERT_EQ(::pipe2(fed, O_CLOEXEC), 0);
        ::close(fed[1]);
        // The descriptor is already owned by the object when start() fails, so it has to be closed
        // even though there was no fork.
        failing.setStdin(fed[0]);
        EXPECT_EQ(thrownMessage([&] { failing.start(nullptr, false); }), "logDir does not exist");
        EXPECT_EQ(failing.getPid(), -1);
        EXPECT_EQ(failing.getResult(), -1);
    }
    EXPECT_EQ(openDescriptors(), before);
    errno = 0;
    // WNOHANG keeps this from blocking. A running child would give 0 and a zombie its pid; only -1
    // with ECHILD means that no child is left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child is left";
    EXPECT_EQ(errno, ECHILD);
}

TEST(Process, ChildInheritsOnlyItsStandardDescriptors) {
    // Descriptors the test runner itself passed on without close-on-exec
    // may show up in the child; everything opened here must not.
    std::set<int> allowed = {0, 1, 2};
    for (int fd : openDescriptors()) {
        if ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) allowed.insert(fd);
    }
    int unrelated = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(unrelated, 0);
    // Guards the test itself: if this number were allowed, finding it in the child would go
    // unnoticed.
    ASSERT_EQ(allowed.count(unrelated), 0u);
    auto other = shell("exec sleep 60");  // its pipes must not reach the next child either
    other->start(nullptr, true);

    auto p = shell("ls /proc/$$/fd");
    p->start(nullptr, true);
    std::set<int> seen;
    // Standard error is read to its end first; it should be empty, and any line from ls explains a
    // failure.
    for (const std::string& line : readAll(*p)) ADD_FAILURE() << "standard error: " << line;
    std::string raw;
    char block[256];
    for (;;) {
        p->waitForIo();
        ssize_t n = p->readStdout(block, sizeof block);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) break;
        raw.append(block, n);
    }
    EXPECT_EQ(p->getResult(), 0);
    std::istringstream in(raw);
    for (std::string name; in >> name;) seen.insert(std::stoi(name));
    // Without this an empty listing would pass the loop below.
    EXPECT_TRUE(seen.count(0) && seen.count(1) && seen.count(2)) << raw;
    for (int fd : seen) EXPECT_EQ(allowed.count(fd), 1u) << "inherited descriptor " << fd;
    ::close(unrelated);
}

TEST(Process, PipeEndsOnStandardDescriptorsAreHandled) {
    // In a forked copy of the test: with 0 and 1 closed the new pipes take
    // those numbers, and the child must still get the right ends.
    pid_t tester = ::fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        ::close(0);
        ::close(1);
        // A failed expectation in the forked copy would not reach the test runner, so the outcome
        // is gathered here and handed over as the exit status. _exit skips the exit handlers that
        // belong to the parent.
        int ok = 0;
        {
            auto p = shell("read x; echo \"got $x\"");
            p->start(nullptr, false);
            if (p->stdinFd() >= 0 && p->writeStdin("hi\n", 3) == 3) {
                p->closeStdin();
                const char* line = p->readLine(30);
                // The second readLine must give null: the output ends only if no stray copy of the
                // pipe's writing end stayed open.
                ok = line != nullptr && std::string(line) == "got hi" && p->readLine(30) == nullptr &&
                     p->getResult() == 0;
            }
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(tester, &status, 0), tester);
    // A copy that crashed has no exit status, so this is checked before the status is used.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
