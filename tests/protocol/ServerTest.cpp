// SPDX-License-Identifier: GPL-2.0-or-later
#include <dirent.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "ProtocolTestSupport.h"
#include "core/Exception.h"
#include "core/Thread.h"
#include "net/Socket.h"
#include "protocol/CommandFacts.h"
#include "protocol/JobReport.h"
#include "protocol/Server.h"
#include "protocol/WriterLink.h"
#include "support/LogCapture.h"
#include "support/ThrownMessage.h"

using protocoltest::Connection;
using protocoltest::Root;

namespace {

// A writer table with one job thread on each of two writers.
class FakeWriters : public WriterLink {
public:
    // Indexes count from 0 and the protocol's tags from 1, so the job thread's writer 1 is "W2" on
    // the connection. -1 means that the thread holds no writer.
    int writerOf(const Thread* thread) override {
        if (std::this_thread::get_id() == jobThread) return 1;
        return thread == owner ? ownerWriter : -1;
    }
    // Taking a line empties its slot. An empty string stands for "nothing queued", and each writer
    // has room for one line: queueLine replaces a line not yet taken.
    bool takeQueuedLine(int index, std::string& line) override {
        if (queued[index].empty()) return false;
        line = queued[index];
        queued[index].clear();
        return true;
    }
    void queueLine(int index, const std::string& line) override { queued[index] = line; }
    std::string mediumIn(int index) override { return index == 1 ? "DVD+RW" : "CD-R"; }

    // Only the address is compared. While both fields keep their initial values, even a null
    // thread gets -1.
    const Thread* owner = nullptr;
    int ownerWriter = -1;
    std::thread::id jobThread;
    std::string queued[2];
};

// A server that knows the rows of the lines a waiting job takes (the
// command table is the engine's).
class ServerWithJobLines : public Server {
public:
    using Server::Server;

protected:
    const CommandFacts* commandFacts(const std::string& word) const override {
        // The rows are static because the caller receives a pointer into them. A word without a
        // row gives null, which the session answers with "unknown command".
        static const CommandFacts rows[] = {
            CommandFacts("setBurnOffline").whileJobWaits(JobAnswer::GO_OFFLINE),
            CommandFacts("setAcceptEmptyCD").whileJobWaits(JobAnswer::USE_BLANK_DISC),
            CommandFacts("setAcceptKey").whileJobWaits(JobAnswer::USE_KEY),
            CommandFacts("setAcceptKey2").whileJobWaits(JobAnswer::USE_KEY),
            CommandFacts("setAcceptMedium").whileJobWaits(JobAnswer::USE_MEDIUM_IN_WRITER),
            CommandFacts("setAcceptWithoutUserID").whileJobWaits(JobAnswer::USE_WITHOUT_USER_ID),
        };
        for (const CommandFacts& row : rows)
            if (row.is(word)) return &row;
        return nullptr;
    }
};

// A command session over a local connection, with the test's own log.
class ServerTest : public ::testing::Test {
protected:
    ServerTest() : root_(Root::instance()), log_(5) {
        socket_.reset(new Socket(connection_.server));
        server_.reset(new ServerWithJobLines(*socket_));
    }
    // The link is static and points to writers_, which is destroyed right after this body, so it
    // is cleared first. The server was built on the socket and has to go before it.
    ~ServerTest() override {
        Server::setWriterLink(nullptr);
        server_.reset();
        connection_.closeClient();
        socket_.reset();
    }
    std::string received() { return connection_.received(); }
    // Lines written by a thread that is not the connection's own.
    std::string fromJobThread(const std::function<void()>& fn) {
        std::thread job([&] {
            writers_.jobThread = std::this_thread::get_id();
            fn();
        });
        // received does not wait for data, so the thread must have finished writing before it is
        // called.
        job.join();
        return received();
    }

    Root& root_;  // loaded before the log capture: loading sets the log level
    LogCapture log_;
    Connection connection_;
    std::unique_ptr<Socket> socket_;
    std::unique_ptr<Server> server_;
    FakeWriters writers_;
};

}  // namespace

TEST_F(ServerTest, FinalRepliesNeedAnOpenCommand) {
    // Without an open command a final reply is not sent, only logged as an error.
    server_->ok("%s", "too early");
    EXPECT_EQ(received(), "");
    EXPECT_NE(log_.text().find("error: openCommands = 0"), std::string::npos) << log_.text();

    connection_.send("noop\n");
    server_->quit();
    server_->run();  // the greeting's final reply and the queued command are not read: quit is set
    std::string greeting = received();
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(greeting.rfind("INFO Spindrake Pro " SPINDRAKE_VERSION "\n", 0), 0u) << greeting;
    // This hint and the "Hello" below come from the config and greeting files that Root writes.
    EXPECT_NE(greeting.find("HINT askForProjectInfo\n"), std::string::npos) << greeting;
    EXPECT_NE(greeting.find("INFO Hello\nOK connected\n"), std::string::npos) << greeting;
    // The greeting's own final reply has closed what was open, so the err that follows is dropped
    // like the early ok.
    EXPECT_EQ(server_->openCommands(), 0);
    server_->err("%s", "none open");
    EXPECT_EQ(received(), "");
}

TEST_F(ServerTest, ToolLinesOnlyWhenAskedForAndNothingOffline) {
    server_->reply("CDRECORD", "%s", "Track 01: 3 of 10 MB written");
    server_->reply("MKISOFS", "%s", "10.5% done");
    server_->reply("HINT", "percentDone %d", 10);
    // received drains the connection, so each expectation sees only what was written since the one
    // before. The two tool lines were held back, the HINT was not.
    EXPECT_EQ(received(), "HINT percentDone 10\n");
    server_->setShowRecorderOutput(true);
    server_->setShowImageToolOutput(true);
    server_->reply("CDRECORD", "%s", "Track 01");
    server_->reply("MKISOFS", String("10% done"));
    EXPECT_EQ(received(), "CDRECORD Track 01\nMKISOFS 10% done\n");

    // write sends one line: the text up to its first LF, with an LF added where there is none.
    // "lines" is therefore not sent.
    server_->write("two\nlines");
    server_->write("no newline");
    EXPECT_EQ(received(), "two\nno newline\n");

    server_->setOffline(true);
    server_->reply("HINT", "%s", "gone");
    server_->write("gone");
    EXPECT_EQ(received(), "gone\n") << "write itself is the socket's";
}

TEST_F(ServerTest, JobThreadsAreSilentBelowLevelSixAndTaggedOnSeveralWriters) {
    EXPECT_EQ(fromJobThread([&] { server_->reply("HINT", "percentDone %d", 1); }), "");
    server_->options().protocolLevel = 6;
    EXPECT_EQ(fromJobThread([&] { server_->reply("HINT", "percentDone %d", 2); }), "HINT percentDone 2\n");

    // From two writers on, a line from a job thread is tagged with the writer that the link names
    // for it.
    server_->setJobWriterCount(2);
    // a job thread still waiting in the queue holds no writer yet
    server_->reply("HINT", "%s", "rank 1");
    EXPECT_EQ(received(), "HINT rank 1\n");
    Server::setWriterLink(&writers_);
    // writerOf gives 1 for the job thread, hence "W2"; %f prints six decimals.
    EXPECT_EQ(fromJobThread([&] { server_->reply("HINT", "percentDone %f", 50.0); }),
              "W2 HINT percentDone 50.000000\n");
}

TEST_F(ServerTest, CancellationCheckKeepsOtherLinesForTheCommandLoop) {
    EXPECT_FALSE(server_->isCommandCancelled()) << "nothing sent";
    connection_.send("status\n");
    EXPECT_FALSE(server_->isCommandCancelled());
    // The first check has read "status" and holds it. While it waits no further line is read, so
    // the CANCEL sent next is not seen as a cancellation but reaches the command loop.
    EXPECT_FALSE(server_->isCommandCancelled()) << "the line waits; nothing more is read";
    connection_.send("CANCEL\n");
    // run reads until the input ends; without this it would wait for another command. The client
    // can still read the replies.
    connection_.endInput();
    server_->run();
    // the pending line is the first command after the greeting
    std::string replies = received();
    // This server's table has only the lines for waiting jobs, so both "status" and "CANCEL" are
    // answered as unknown.
    EXPECT_NE(replies.find("OK connected\nERR unknown command\nERR unknown command\n"), std::string::npos) << replies;
    EXPECT_NE(log_.text().find("fgets(..., inStream) == NULL"), std::string::npos);
}

TEST_F(ServerTest, CancellationCheckSeesCancel) {
    // The word is matched in any case, and text may follow it.
    connection_.send("Cancel now\n");
    EXPECT_TRUE(server_->isCommandCancelled());
    EXPECT_EQ(log_.text().find("* isCommandCancelled:"), std::string::npos) << "a long line is not logged";
    // A cancel line is used up by the check that finds it, so the next check reads this one.
    connection_.send("cancel\n");
    EXPECT_TRUE(server_->isCommandCancelled());
    EXPECT_NE(log_.text().find("* isCommandCancelled: <cancel>"), std::string::npos) << log_.text();
}

TEST_F(ServerTest, WaitingJobFilterHandlesAcceptLinesForItsWriter) {
    // The test's own thread plays the job on writer index 1: lines tagged W2 and lines without a
    // tag are meant for it.
    writers_.owner = Thread::currentThread();
    writers_.ownerWriter = 1;
    Server::setWriterLink(&writers_);
    server_->options().protocolLevel = 6;
    server_->options().rejectEmptyCD = 1;
    server_->options().rejectWithoutUserID = 1;

    connection_.send("W2 setAcceptEmptyCD\n");
    EXPECT_EQ(server_->filterCancel(), Server::Filter::CONTINUE);
    EXPECT_EQ(server_->options().rejectEmptyCD, 0);
    EXPECT_EQ(server_->openCommands(), 1) << "the job answers the line";

    // a line for writer 1 goes to that writer's job
    connection_.send("W1 setAcceptMedium\n");
    EXPECT_EQ(server_->filterCancel(), Server::Filter::NOTHING);
    // The line is queued with its tag, and this job, which has received nothing, goes on waiting.
    EXPECT_EQ(writers_.queued[0], "W1 setAcceptMedium");

    // Now the line comes from the link instead of the connection, as if another job had read it.
    // The medium is what mediumIn(1) reports.
    writers_.queued[1] = "setAcceptMedium";
    EXPECT_EQ(server_->filterCancel(), Server::Filter::CONTINUE);
    EXPECT_EQ(server_->options().medium, "DVD+RW");

    // All three lines arrive at once, but each call of filterCancel handles one. A key is cut to
    // 32 characters, so 8 of the 40 are lost, and a missing key becomes "default".
    connection_.send("setAcceptKey2 " + std::string(40, 'k') + "\nsetAcceptKey\nsetAcceptWithoutUserID\n");
    EXPECT_EQ(server_->filterCancel(), Server::Filter::CONTINUE);
    EXPECT_EQ(server_->options().acceptKey, std::string(32, 'k'));
    EXPECT_EQ(server_->filterCancel(), Server::Filter::CONTINUE);
    EXPECT_EQ(server_->options().acceptKey, "default");
    EXPECT_EQ(server_->filterCancel(), Server::Filter::CONTINUE);
    EXPECT_EQ(server_->options().rejectWithoutUserID, 0);
    EXPECT_EQ(log_.text().find("kkkk"), std::string::npos) << "the key is not logged";

    connection_.send("list\n");
    // "list" is no line for a waiting job. It is kept for the command loop, and the filter does
    // not read past it.
    EXPECT_EQ(server_->filterCancel(), Server::Filter::NOTHING);
    EXPECT_EQ(server_->filterCancel(), Server::Filter::NOTHING) << "the line stays pending";

    connection_.send("setBurnOffline\n");
    // With quit set beforehand run only greets, so neither the pending "list" nor the line behind
    // it is answered.
    server_->quit();
    server_->run();
    EXPECT_EQ(received().find("ERR unknown command"), std::string::npos);
}

TEST_F(ServerTest, WaitingJobFilterCancels) {
    connection_.send("cancel\n");
    EXPECT_EQ(server_->filterCancel(), Server::Filter::CANCEL);
    connection_.send("setBurnOffline\n");
    EXPECT_EQ(server_->filterCancel(), Server::Filter::CONTINUE);
    // Going offline is kept twice: in the server's state and in the option.
    EXPECT_TRUE(server_->isOffline());
    EXPECT_EQ(server_->options().offline, 1);
    connection_.endInput();
    // A client whose input has ended can no longer answer the waiting job, so this counts as a
    // cancel.
    EXPECT_EQ(server_->filterCancel(), Server::Filter::CANCEL) << "the end of input";
}

TEST_F(ServerTest, ToolLogNamesCountUp) {
    server_->setUserName("dave");
    std::string first = server_->toolLogName();
    std::string second = server_->toolLogName();
    // The fourteen digits are checked only for their shape, as they may differ between runs; the
    // ending that counts up tells the two names apart.
    std::regex name(Root::instance().path("log") + R"(/dave/\d{14}\.00[12])");
    EXPECT_TRUE(std::regex_match(first, name)) << first;
    EXPECT_EQ(first.substr(first.size() - 3), "001");
    EXPECT_EQ(second.substr(second.size() - 3), "002");
}

TEST_F(ServerTest, JobReportAppendsItsLinesAndTellsTheListener) {
    // The listener is static and captures this local by reference, so it has to be removed before
    // the test returns.
    int heard = 0;
    Server::setJobReportListener([&](const Server& s, const JobReport& r) {
        EXPECT_EQ(&s, server_.get());
        EXPECT_EQ(r.jobWord, "B");
        ++heard;
    });
    server_->setUserName("erin");
    server_->options().projectLabel = "Year end";
    JobReport report;
    report.jobWord = "B";
    report.result = "OK";
    // A time span counted from here stays within a few seconds, which the open last digit in the
    // pattern below allows for.
    report.reservedAt = ::time(nullptr);
    report.writerDescription = "virtual writer";
    // The log directory is shared by all tests of the process, so the old contents are kept and
    // only what is added behind them is compared.
    std::string sessions = Root::instance().dir().read("log/sessions");
    std::string cdInfos = Root::instance().dir().read("log/CDinfos");
    server_->jobReport(report);
    Server::setJobReportListener(nullptr);
    EXPECT_EQ(heard, 1);
    std::string added = Root::instance().dir().read("log/sessions").substr(sessions.size());
    // The user name fills a column of 21 characters: "erin" and 17 blanks. The blank in the
    // project label is written as an underscore, so that the label stays one field.
    EXPECT_TRUE(std::regex_match(
        added, std::regex(R"(\d{8} \d{2}:\d{2}:\d{2} erin {17}00:00:00 00:00:0\d 0 B OK   Year_end \n)")))
        << added;
    EXPECT_EQ(Root::instance().dir().read("log/CDinfos").substr(cdInfos.size()),
              "0       0    0                        0      0      0  0 virtual_writer\n");
}

TEST(ServerSession, UnknownCommandsAreRecordedAndTheConnectionIsLogged) {
    Root& root = Root::instance();
    Connection connection;
    std::string connects = root.dir().read("log/connects");
    // The empty line counts as a command and gets its own error, and QUIT is accepted in capitals.
    connection.send("noop\nbogus \xE4 word\n\nQUIT\nnoop\n");
    {
        // Server and socket live only in this block, so whatever they log when they end is in the
        // files read below.
        Socket socket(connection.server);
        Server server(socket);
        server.run();
        // The replies have to be fetched before closeClient, which gives up the descriptor they
        // are read from.
        std::string replies = connection.received();
        EXPECT_NE(replies.find("OK connected\nOK \nERR unknown command\nERR empty command\nOK \n"), std::string::npos)
            << replies;
        connection.closeClient();
    }
    bool recorded = false;
    DIR* dir = ::opendir(root.path("log/lineStr").c_str());
    ASSERT_NE(dir, nullptr);
    while (struct dirent* entry = ::readdir(dir)) {
        std::string record = root.dir().read(std::string("log/lineStr/") + entry->d_name);
        // The file's name is not known, so every entry is tried. The record is 1,024 bytes long
        // and the compared part is 13: twelve of text and the NUL behind them, which needs the
        // explicit length.
        if (record.size() == 1024 && record.compare(0, 13, "bogus \xE4 word\0", 13) == 0) recorded = true;
    }
    ::closedir(dir);
    EXPECT_TRUE(recorded);
    std::string line = root.dir().read("log/connects").substr(connects.size());
    // No user name was set, so "unknown" stands in the column: 7 characters and 14 blanks, again
    // 21.
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{8} \d{2}:\d{2}:\d{2} unknown {14}00:00:0\d {10}0\n)"))) << line;
}

// The job threads of a burn on several writers each name their tool-output
// files: every name is a file of its own.
TEST_F(ServerTest, ToolOutputNamesFromSeveralJobThreadsDiffer) {
    // Each thread fills a vector of its own, so the server is all that the two share and the test
    // needs no lock.
    std::vector<std::string> names[2];
    std::thread workers[2];
    for (int t = 0; t < 2; ++t)
        workers[t] = std::thread([&, t] {
            for (int i = 0; i < 200; ++i) names[t].push_back(server_->toolLogName());
        });
    for (std::thread& w : workers) w.join();
    // A set keeps one copy of equal names, so 2 x 200 calls leave 400 entries only if no name was
    // given twice, within a thread or across both.
    std::set<std::string> all(names[0].begin(), names[0].end());
    all.insert(names[1].begin(), names[1].end());
    EXPECT_EQ(all.size(), 400u);
}
