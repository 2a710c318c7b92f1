// SPDX-License-Identifier: GPL-2.0-or-later
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/Config.h"
#include "config/ConfigTestSupport.h"
#include "core/Exception.h"
#include "engine/EngineTestSupport.h"
#include "engine/commands/ServerPro.h"
#include "engine/jobs/JobEvents.h"
#include "engine/jobs/Jobs.h"
#include "engine/jobs/ProtocolConversation.h"
#include "engine/writers/WriterQueues.h"
#include "spool/ServiceWait.h"
#include "spool/Session.h"
#include "spool/Store.h"
#include "support/LogCapture.h"
#include "support/SimulatedDrives.h"
#include "support/ThrownMessage.h"

namespace {

using configtest::ConfigRoot;
using configtest::writeFile;
using std::chrono::milliseconds;

// ---------------------------------------------------------------- the reply lines

// Every kind of event as the command protocol's client reads it.
TEST(ProtocolConversationTest, EveryEventIsTodaysReplyLine) {
    ConfigRoot root;
    // The file has to exist before load reads it, and the configuration is loaded before the
    // server is built on its socket pair.
    writeFile(root.configFile(), "logLevel 5\n");
    Config::load(root.configFile());
    enginetest::ServerOnSocketPair served;
    ServerPro& server = served.server();
    // Both switches are on for the table, since the CDRECORD and MKISOFS cases expect a line; they
    // are turned off again further down to test the opposite.
    server.setShowRecorderOutput(true);
    server.setShowImageToolOutput(true);
    JobConversation& c = server.conversation();

    // Pairs an event with the exact bytes expected on the socket, newline included. The number
    // format is part of the check: ofProgress(37.5) has to give six decimals, "37.500000", while
    // ofWholeProgress(42) gives a bare "42". Questions map to codes of their own, except
    // NOT_EMPTY, which goes out as a plain HINT.
    struct Case {
        JobEvent event;
        const char* line;
    } cases[] = {
        {JobEvent::ofStage(JobStage::WRITER_RESERVED), "HINT writer reserved\n"},
        {JobEvent::ofStage(JobStage::MEDIUM_DETECTED), "HINT CD detected\n"},
        {JobEvent::ofStage(JobStage::READING_TOC), "HINT Medium detected. Reading TOC...\n"},
        {JobEvent::ofStage(JobStage::READING_USER_ID), "HINT Medium not empty. Reading user ID...\n"},
        {JobEvent::ofStage(JobStage::BLANKING_TOC), "HINT blanking TOC\n"},
        {JobEvent::ofStage(JobStage::MAKING_IMAGE), "HINT making image\n"},
        {JobEvent::ofStage(JobStage::IMAGE_READY), "HINT image ready\n"},
        {JobEvent::ofStage(JobStage::RECORDER_STARTED), "HINT cdrecord started\n"},
        {JobEvent::ofStage(JobStage::GROWISOFS_STARTED), "HINT growisofs started\n"},
        {JobEvent::ofStage(JobStage::FORMAT_STARTED), "HINT dvd-format started\n"},
        {JobEvent::ofStage(JobStage::FIXATING), "HINT fixating\n"},
        {JobEvent::ofStage(JobStage::VERIFYING), "HINT verifying\n"},
        {JobEvent::ofStage(JobStage::DISC_CLOSED), "HINT CD was closed\n"},
        {JobEvent::ofProgress(37.5), "HINT percentDone 37.500000\n"},
        {JobEvent::ofWholeProgress(42), "HINT percentDone 42\n"},
        {JobEvent::ofTrackProgress(3, 24), "HINT Track 01: 3 of 24\n"},
        {JobEvent::ofImageSize(24690), "HINT KByte 24690\n"},
        {JobEvent::ofCapacity(719698, 400000, 186500), "HINT capacity 719698 400000 186500\n"},
        {JobEvent::ofMultiSession(0, 11575), "HINT msinfo 0 11575\n"},
        {JobEvent::ofRank(2), "HINT rank 2\n"},
        {JobEvent::ofWriterState(1, "VIRTUAL RW free"), "199 1 VIRTUAL RW free\n"},
        {JobEvent::ofMessage("Please insert a CD-R!"), "INFO Please insert a CD-R!\n"},
        {JobEvent::ofToolOutput(JobTool::RECORDER, "Track 01:    3 of   24 MB"), "CDRECORD Track 01:    3 of   24 MB\n"},
        {JobEvent::ofToolOutput(JobTool::IMAGE_TOOL, " 12.50% done"), "MKISOFS  12.50% done\n"},
        {JobEvent::ofToolOutput(JobTool::VERIFIER, "verify OK"), "KVXverify verify OK\n"},
        {JobEvent::ofQuestion(MediumQuestion::WRONG_MEDIUM, "DVD+R expected, DVD-R found -> eject"),
         "901 DVD+R expected, DVD-R found -> eject\n"},
        {JobEvent::ofQuestion(MediumQuestion::BLANK, "medium is blank -> eject"), "902 medium is blank -> eject\n"},
        {JobEvent::ofQuestion(MediumQuestion::NO_USER_ID, "no user ID -> eject"), "904 no user ID -> eject\n"},
        {JobEvent::ofQuestion(MediumQuestion::WRONG_USER_ID, "invalid user ID \"k\" -> eject"),
         "905 invalid user ID \"k\" -> eject\n"},
        {JobEvent::ofQuestion(MediumQuestion::NOT_EMPTY, "not empty -> eject"), "HINT not empty -> eject\n"},
        {JobEvent::ofUserId("key1"), "903 key1\n"},
        {JobEvent::ofCopyDone("cdrecord", 2), "101 cdrecord success (copy 2)\n"},
        {JobEvent::ofPlaceholder("big.iso 4096"), "702 big.iso 4096\n"},
        {JobEvent::ofResult(true, "cdrecord success"), "OK cdrecord success\n"},
        {JobEvent::ofResult(false, "reservation cancelled"), "ERR reservation cancelled\n"},
        {JobEvent::ofOffline(), "OK burning offline\n"},
    };
    for (const Case& k : cases) {
        // Names the expected line in a failure message, since all cases share the same assertion.
        SCOPED_TRACE(k.line);
        server.countCommand();  // a final line answers an open command
        c.tell(k.event);
        // Reading after each event keeps the cases apart: the text must equal this one line, so a
        // leftover from the case before or an extra line fails here.
        EXPECT_EQ(served.received(), k.line);
    }
    // sectors are gathered and go out together, before any later line
    EXPECT_TRUE(c.imageSector(7, "ab", 2));
    EXPECT_TRUE(c.imageSector(8, "cd", 2));
    EXPECT_TRUE(c.imageFlush());
    // The data follows its header line raw, with no newline after it, so "ab" runs straight into
    // the next "701". A reader has to go by the sector length, not by line ends.
    EXPECT_EQ(served.received(), "701 sector 7\nab701 sector 8\ncd");
    // Left without a flush, so that sector 9 is still held back when the tool lines below are
    // told.
    EXPECT_TRUE(c.imageSector(9, "ef", 2));

    // the tool lines only for a client that asked for them
    server.setShowRecorderOutput(false);
    server.setShowImageToolOutput(false);
    c.tell(JobEvent::ofToolOutput(JobTool::RECORDER, "x"));
    c.tell(JobEvent::ofToolOutput(JobTool::IMAGE_TOOL, "y"));
    c.tell(JobEvent::ofToolOutput(JobTool::VERIFIER, "z"));
    // The recorder's "x" and the image tool's "y" are suppressed, the verifier's "z" is not
    // governed by the two switches. Its line also pushes out the pending sector, which must come
    // first.
    EXPECT_EQ(served.received(), "701 sector 9\nefKVXverify z\n");
}

// ---------------------------------------------------------------- the collector

TEST(JobEventsTest, ReadersWaitWithALimitAndAnswersFindTheirWriter) {
    JobEvents events;
    JobEvent got;
    // The first argument is the index of the wanted event, counted from 0. With no event there,
    // the wait gives up after the limit and returns false.
    EXPECT_FALSE(events.waitForEvent(0, got, milliseconds(10))) << "nothing told yet";

    std::thread job([&] {
        events.tell(JobEvent::ofStage(JobStage::WRITER_RESERVED));
        events.tell(JobEvent::ofWholeProgress(50));
    });
    // Index 1 is the second event, so this returns only once both have been told, and delivers the
    // progress rather than the stage. The 10 seconds are an upper limit, not a delay.
    ASSERT_TRUE(events.waitForEvent(1, got, milliseconds(10000)));
    job.join();
    EXPECT_EQ(got.kind, JobEvent::Kind::PROGRESS);
    EXPECT_EQ(got.percent, 50);
    EXPECT_EQ(got.writer, -1) << "told by a thread without writer";
    EXPECT_EQ(events.events().size(), 2u);

    // an answer for another writer waits for that one; one for any is taken
    events.answer(JobAnswer::USE_KEY, "k1", 3);
    // This thread has no writer, so the answer kept for writer 3 does not match and the wait ends
    // with NOTHING.
    EXPECT_EQ(events.awaitDecision(0).kind, JobDecision::Kind::NOTHING);
    // Given without a writer, so whoever waits may take it. It may arrive before or during the
    // wait below; both orders must give the same decision, and the USE_KEY answer for writer 3
    // must not be delivered in its place.
    std::thread answerer([&] { events.answer(JobAnswer::USE_BLANK_DISC); });
    JobDecision decision = events.awaitDecision(10);
    answerer.join();
    EXPECT_EQ(decision.kind, JobDecision::Kind::ANSWER);
    EXPECT_EQ(decision.answer, JobAnswer::USE_BLANK_DISC);

    EXPECT_FALSE(events.cancelRequested());
    events.cancel();
    EXPECT_TRUE(events.cancelRequested());
    // Once cancelled, a wait reports CANCEL, where the one without a matching answer above
    // reported NOTHING.
    EXPECT_EQ(events.awaitDecision(10).kind, JobDecision::Kind::CANCEL);

    std::string image;
    EXPECT_TRUE(events.imageSector(1, "ab", 2)) << "without a sink the sectors are dropped";
    // The sink's return value becomes that of imageSector: after "ab" the image holds 2 bytes, 2 <
    // 4 gives true; after "cd" it holds 4, 4 < 4 gives false. The sink sees data and length but no
    // sector number.
    events.setImageSink([&](const char* data, int length) {
        image.append(data, static_cast<size_t>(length));
        return image.size() < 4;
    });
    EXPECT_TRUE(events.imageSector(1, "ab", 2));
    EXPECT_FALSE(events.imageSector(2, "cd", 2));
    // The sector sent before the sink was set is not replayed, otherwise the image would begin
    // with "abab".
    EXPECT_EQ(image, "abcd");
}

// ---------------------------------------------------------------- a whole job

// A burn of a session with one file on two virtual CD writers with blank
// CD-Rs, followed through the collector of events: the job takes written
// discs only, so it asks about the blank one; the answer "a blank disc
// will do" lets it burn.
class JobEventsBurnTest : public ::testing::Test {
protected:
    // The steps build on each other: the simulated drives supply the configuration lines, the
    // writer queues and the store are set up from the loaded configuration, and the session needs
    // both the store and the server.
    void SetUp() override {
        std::string lines = root_.simulate();
        writeFile(root_.configFile(), lines + "reservedMBytes 0\nlogLevel 5\nwriteProtection on\n");
        config_ = Config::load(root_.configFile());
        config_->reload();
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // served_ before using the server.
        ASSERT_EQ(config_->errorState(), 0) << config_->errorMessage();
        WriterQueues::initQueues(*config_);
        log_ = std::make_unique<LogCapture>(5);
        store_.emplace(*config_);
        served_.emplace();
        ServerPro& s = server();
        // createSession hands back a raw pointer; wrapping it in a unique_ptr passes its ownership
        // to the server.
        s.setSession(std::unique_ptr<Session>(
            store_->createSession(&s, s.connectionNumber(), ServiceWait(), "alice", "s1", true)));
        Session& session = *s.session();
        session.putFileStart("a.txt");
        session.putFileContinue("hello\n", 6);
        session.putFileEnd(0644, 1000000000);
        // From here on the job's events go to the collector instead of the command connection,
        // which the tests confirm by expecting nothing on the socket.
        s.setConversation(&events_);
    }
    void TearDown() override {
        // events_ is the last member and so is destroyed before served_. The server has to drop
        // its pointer first, or it would be left pointing to a dead collector.
        if (served_) server().setConversation(nullptr);
    }

    ServerPro& server() { return served_->server(); }

    ConfigRoot root_;
    Config* config_ = nullptr;
    // These three are built in SetUp rather than with the fixture, because the configuration has
    // to be loaded first. Members are destroyed in reverse order, so the server goes before the
    // store that its session came from.
    std::unique_ptr<LogCapture> log_;
    std::optional<Store> store_;
    std::optional<enginetest::ServerOnSocketPair> served_;
    // declared after the server: freed first, so the session's end never
    // waits for a writer still marked busy
    enginetest::WriterEntryGuard writer0_{enginetest::WriterEntryGuard::LEAVE_FREE, 0};
    enginetest::WriterEntryGuard writer1_{enginetest::WriterEntryGuard::LEAVE_FREE, 1};
    JobEvents events_;
};

TEST_F(JobEventsBurnTest, StagesProgressAnAnsweredQuestionAndTheResult) {
    server().options().rejectEmptyCD = 1;
    std::atomic<bool> asked{false};
    // burnSession runs on the test's own thread and blocks while it waits for an answer, so a
    // second thread has to give it. The index i walks through the events one by one, until the
    // result or until 60 seconds pass without a new event.
    std::thread reader([&] {
        JobEvent e;
        for (size_t i = 0; events_.waitForEvent(i, e, milliseconds(60000)); ++i) {
            // exchange returns the old value, so just the first question is answered; a repeated
            // one would find asked already true.
            if (e.kind == JobEvent::Kind::QUESTION && !asked.exchange(true)) events_.answer(JobAnswer::USE_BLANK_DISC);
            if (e.kind == JobEvent::Kind::RESULT) break;
        }
    });
    std::string failure = thrownMessage([&] { Jobs::burnSession(server()); });
    reader.join();
    EXPECT_EQ(failure, "<no exception>") << log_->text();

    std::vector<JobEvent> seen = events_.events();
    // Gives the index of the first match, or seen.size() if there is none, so "less than
    // seen.size()" below means "was told". The stage counts only for events of kind STAGE and is
    // ignored for the others.
    auto firstOf = [&](JobEvent::Kind kind, JobStage stage = JobStage::WRITER_RESERVED) {
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i].kind == kind && (kind != JobEvent::Kind::STAGE || seen[i].stage == stage)) return i;
        return seen.size();
    };
    size_t reserved = firstOf(JobEvent::Kind::STAGE, JobStage::WRITER_RESERVED);
    size_t question = firstOf(JobEvent::Kind::QUESTION);
    size_t detected = firstOf(JobEvent::Kind::STAGE, JobStage::MEDIUM_DETECTED);
    size_t started = firstOf(JobEvent::Kind::STAGE, JobStage::RECORDER_STARTED);
    size_t progress = firstOf(JobEvent::Kind::PROGRESS);
    // Fatal checks, since both indexes are used to access seen right below.
    ASSERT_LT(reserved, seen.size());
    ASSERT_LT(question, seen.size()) << "the blank disc is asked about";
    EXPECT_EQ(seen[question].question, MediumQuestion::BLANK);
    EXPECT_EQ(seen[question].text, "medium is blank -> eject");
    EXPECT_EQ(seen[question].writer, seen[reserved].writer) << "marked with the job's writer";
    EXPECT_GE(seen[question].writer, 0);
    EXPECT_LT(reserved, question);
    EXPECT_LT(question, detected) << "the disc is taken after the answer";
    EXPECT_LT(detected, firstOf(JobEvent::Kind::STAGE, JobStage::MAKING_IMAGE));
    // Also proves that IMAGE_READY was told: if missing, its index would be seen.size(), which
    // cannot be less than started.
    EXPECT_LT(firstOf(JobEvent::Kind::STAGE, JobStage::IMAGE_READY), started);
    EXPECT_LT(started, seen.size());
    EXPECT_LT(progress, seen.size());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().kind, JobEvent::Kind::RESULT);
    EXPECT_TRUE(seen.back().success);
    EXPECT_EQ(seen.back().text, "cdrecord success");
    EXPECT_EQ(server().options().rejectEmptyCD, 0) << "the answer reached the job's options";
    EXPECT_EQ(served_->received(), "") << "nothing of the job went to the command connection";
}

// Two copies on the two writers at once: each writer's thread tells its
// own events, marked with its writer.
TEST_F(JobEventsBurnTest, TwoCopiesOnTwoWritersAreToldByEachWriter) {
    // rejectEmptyCD is not set here and no thread answers, so the job has to finish without asking
    // about the blank discs.
    server().options().copies = 2;
    std::string failure = thrownMessage([&] { Jobs::burnSession(server()); });
    EXPECT_EQ(failure, "<no exception>") << log_->text();
    std::vector<int> copiesBy;
    for (const JobEvent& e : events_.events())
        if (e.kind == JobEvent::Kind::COPY_DONE) copiesBy.push_back(e.writer);
    ASSERT_EQ(copiesBy.size(), 2u);
    // Which writer finishes first is left open, so the test asks only that the two differ.
    EXPECT_NE(copiesBy[0], copiesBy[1]);
    EXPECT_EQ(events_.events().back().kind, JobEvent::Kind::RESULT);
    EXPECT_EQ(served_->received(), "");
}

TEST_F(JobEventsBurnTest, ACancelWhileTheJobWaitsForADiscEndsIt) {
    server().options().rejectEmptyCD = 1;
    std::thread reader([&] {
        JobEvent e;
        for (size_t i = 0; events_.waitForEvent(i, e, milliseconds(60000)); ++i) {
            if (e.kind == JobEvent::Kind::QUESTION) {
                // Cancelling in place of an answer ends the job's wait for a decision. The loop
                // can stop at once, as the job needs nothing more from this thread.
                events_.cancel();
                break;
            }
        }
    });
    std::string failure = thrownMessage([&] { Jobs::burnSession(server()); });
    reader.join();
    // The cancel leaves burnSession as an exception with this message, and the line below checks
    // that no ERR line went to the command connection.
    EXPECT_EQ(failure, "reservation cancelled");
    EXPECT_EQ(served_->received(), "");
}

}  // namespace
