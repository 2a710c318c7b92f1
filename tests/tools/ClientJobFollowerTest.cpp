// SPDX-License-Identifier: GPL-2.0-or-later
// How the client follows a disc job: what it shows, what it answers to the
// medium questions, and when the job is over.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "../../tools/client/JobFollower.h"

namespace {

// Records what the follower shows, one readable entry per call.
class RecordingView : public JobView {
public:
    void stage(int writer, const std::string& text) override { add("stage", writer, text); }
    // The cast drops the fraction, so 50.000000 is recorded as "percent: 50" and a value of 99.5
    // would read 99. Expected entries therefore hold whole numbers.
    void percent(int writer, double value) override { add("percent", writer, std::to_string(static_cast<int>(value))); }
    // Writer 0 stands for "no writer", so add leaves the W part out and the entry reads "rank: 1".
    void rank(int position) override { add("rank", 0, std::to_string(position)); }
    void writerStatus(const ServerLine::WriterStatus& s) override {
        add("writer", s.number, s.description + " / " + s.state);
    }
    void note(int writer, const std::string& text) override { add("note", writer, text); }
    void question(int writer, int code, const std::string& text, const std::string& action) override {
        // The bar and the action appear only when there is an action, so an entry shows whether
        // the follower reported what it does about the question.
        add("question", writer, std::to_string(code) + " " + text + (action.empty() ? "" : " | " + action));
    }
    void toolLine(const std::string& tag, const std::string& text) override { add("tool", 0, tag + " " + text); }

    // Kept in call order. Tests compare the whole list, so a surplus, missing or reordered call
    // fails them, not just a wrong text.
    std::vector<std::string> seen;

private:
    void add(const char* what, int writer, const std::string& text) {
        // Writer numbers start at 1: writer 2 gives "stage W2: making image", while writer 0 gives
        // "stage: making image".
        seen.push_back(std::string(what) + (writer > 0 ? " W" + std::to_string(writer) : "") + ": " + text);
    }
};

// Feeds lines; collects what the follower sends back.
std::vector<std::string> feed(JobFollower& follower, const std::vector<std::string>& lines) {
    // Answers of all lines land in one list, in the order of the lines that caused them. The
    // follower keeps its state between calls, so a test can feed a job in portions and check it in
    // between.
    std::vector<std::string> sent;
    for (const std::string& line : lines)
        for (const std::string& answer : follower.take(line)) sent.push_back(answer);
    return sent;
}

// A job without questions, fed up to just before its final reply and then over it, so that done()
// is seen in both states.
TEST(ClientJobFollower, FollowsAVerifiedBurnToItsFinalReply) {
    RecordingView view;
    JobFollower follower(JobFollower::Answers(), view, 6);
    // Nineteen lines give seventeen entries, because the KByte and msinfo hints are shown nowhere.
    // The track line turns into a percentage, 3 of 6 being 50, and the capacity hint into a note
    // in megabytes: 719698 / 1024 is 702.8, shown as 703, and 697198 / 1024 is 680.9, shown as
    // 681.
    std::vector<std::string> sent = feed(
        follower,
        {"HINT rank 1", "199 1 SPNDRK VIRTUAL RW writing 40%", "HINT writer reserved", "INFO Please insert a CD-R!",
         "HINT CD detected", "HINT making image", "MKISOFS  50.00% done", "HINT percentDone 50.000000",
         "HINT KByte 3000", "HINT image ready", "HINT cdrecord started", "HINT capacity 719698 719698 697198",
         "HINT msinfo 0 11400", "HINT Track 01: 3 of 6", "HINT fixating", "HINT percentDone 100", "HINT verifying",
         "KVXverify 3 MB, 1", "HINT percentDone 51"});
    // Default answers send nothing, and an insert request that comes as INFO is a note, not a
    // question.
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(follower.done());
    // The final reply goes into result() and not to the view, and the hint behind it is dropped.
    // Neither may show up in the expected list.
    feed(follower, {"OK cdrecord success", "HINT after the end"});
    EXPECT_TRUE(follower.succeeded());
    EXPECT_EQ(follower.result(), "cdrecord success");
    const std::vector<std::string> expected = {
        "rank: 1",
        "writer W1: SPNDRK VIRTUAL RW / writing 40%",
        "stage: writer reserved",
        "note: Please insert a CD-R!",
        "stage: CD detected",
        "stage: making image",
        "tool: MKISOFS  50.00% done",
        "percent: 50",
        "stage: image ready",
        "stage: cdrecord started",
        "note: disc: 703 MB, 681 MB free",
        "percent: 50",
        "stage: fixating",
        "percent: 100",
        "stage: verifying",
        "tool: KVXverify 3 MB, 1",
        "percent: 51",
    };
    EXPECT_EQ(view.seen, expected);
}

// One question per follower, each with its own set of flags, so no answer can depend on an earlier
// line.
TEST(ClientJobFollower, AnswersQuestionsByTheFlags) {
    struct Case {
        const char* question;
        JobFollower::Answers answers;
        std::vector<std::string> sent;
    };
    JobFollower::Answers none, empty, withoutId, medium, key, cancel, emptyAndCancel;
    empty.acceptEmpty = true;
    withoutId.acceptWithoutId = true;
    medium.acceptMedium = true;
    key.key = "alice";
    cancel.cancelOnQuestion = true;
    // Copied after cancel got its flag and before the accept flag is added, so this set holds
    // both. Its row shows that a matching accept flag goes before cancelling.
    emptyAndCancel = cancel;
    emptyAndCancel.acceptEmpty = true;
    // An accept answer carries the writer prefix of its question, if there was one. The last row
    // has a code that is no medium question, so even the cancel flag sends nothing for it.
    const Case cases[] = {
        {"902 medium is blank -> eject", empty, {"setAcceptEmptyCD"}},
        {"W2 902 medium is blank -> eject", empty, {"W2 setAcceptEmptyCD"}},
        {"901 CD-RW expected, CD-R found -> eject", medium, {"setAcceptMedium"}},
        {"904 no user ID -> eject", withoutId, {"setAcceptWithoutUserID"}},
        {"905 invalid user ID \"bob\" -> eject", key, {"setAcceptKey alice"}},
        {"902 medium is blank -> eject", emptyAndCancel, {"setAcceptEmptyCD"}},
        // a flag for another question does not answer this one
        {"904 no user ID -> eject", empty, {}},
        {"902 medium is blank -> eject", cancel, {"cancel"}},
        {"905 invalid user ID \"bob\" -> eject", none, {}},
        {"903 bob", cancel, {}},
    };
    for (const Case& c : cases) {
        RecordingView view;
        JobFollower follower(c.answers, view, 6);
        EXPECT_EQ(feed(follower, {c.question}), c.sent) << c.question;
        // Without the interactive flag a question is never left open for the terminal, even if no
        // flag answered it.
        EXPECT_FALSE(follower.asking()) << c.question;
        // Answered or not, the line is shown once. This holds for the 903 line too, which is no
        // question.
        ASSERT_EQ(view.seen.size(), 1u) << c.question;
    }
}

// Level 5 counts writers from 0 behind the code, level 6 from 1 in front of it. The follower must
// convert back when it answers: W1 at level 5 is writer 2 inside and goes out as W1 again, while
// W2 at level 6 stays W2.
TEST(ClientJobFollower, AddressesWritersAsTheProtocolLevelCountsThem) {
    JobFollower::Answers empty;
    empty.acceptEmpty = true;
    RecordingView view;
    JobFollower level5(empty, view, 5);
    EXPECT_EQ(feed(level5, {"902 W1 medium is blank -> eject"}), std::vector<std::string>{"W1 setAcceptEmptyCD"});
    JobFollower level6(empty, view, 6);
    EXPECT_EQ(feed(level6, {"W2 902 medium is blank -> eject"}), std::vector<std::string>{"W2 setAcceptEmptyCD"});
}

// The server confirms an accept line with an empty OK, which looks like the end of a job. The
// follower has to remember that it sent one, and each block below uses a fresh follower so that
// this memory starts empty.
TEST(ClientJobFollower, TellsTheAcceptAnswerFromTheFinalReply) {
    JobFollower::Answers empty;
    empty.acceptEmpty = true;
    RecordingView view;
    {
        JobFollower follower(empty, view, 6);
        // The accept line is outstanding when the empty OK arrives, so that OK is used up as its
        // confirmation and the job goes on.
        feed(follower, {"W2 902 medium is blank -> eject", "W2 OK "});
        EXPECT_FALSE(follower.done());
        feed(follower, {"W2 HINT CD detected", "OK cdrecord success"});
        EXPECT_TRUE(follower.succeeded());
    }
    {
        // the accept line came too late for the wait: no answer, the job ends
        JobFollower follower(empty, view, 6);
        // An OK with text is the final reply even while a confirmation is outstanding.
        feed(follower, {"902 medium is blank -> eject", "OK cdrecord success"});
        EXPECT_TRUE(follower.succeeded());
        EXPECT_EQ(follower.result(), "cdrecord success");
    }
    {
        JobFollower follower(empty, view, 6);
        // An ERR ends the job as well, and its text becomes the result.
        feed(follower, {"902 medium is blank -> eject", "ERR reservation timeout"});
        EXPECT_TRUE(follower.done());
        EXPECT_FALSE(follower.succeeded());
        EXPECT_EQ(follower.result(), "reservation timeout");
    }
    {
        // without an accept line outstanding an empty OK ends the job
        JobFollower follower(JobFollower::Answers(), view, 6);
        feed(follower, {"OK "});
        EXPECT_TRUE(follower.succeeded());
    }
}

// Two rules meet here: the key is sent for the first question only, and a question repeated
// directly is not shown again.
TEST(ClientJobFollower, AFlagAnswersOnceAndARepeatedQuestionIsShownOnce) {
    JobFollower::Answers key;
    key.key = "alice";
    RecordingView view;
    JobFollower follower(key, view, 6);
    const std::string wrong = "905 invalid user ID \"bob\" -> eject";
    // The first question is shown and answered, and the OK confirms that answer. The hint between
    // makes the second one new, so it is shown but gets no answer. The third directly repeats the
    // second and is not shown, which leaves two entries.
    EXPECT_EQ(feed(follower, {wrong, "OK ", "HINT Medium detected. Reading TOC...", wrong, wrong}),
              std::vector<std::string>{"setAcceptKey alice"});
    int questions = 0;
    // rfind from position 0 matches at the start only, and the comparison adds 1 or 0.
    for (const std::string& entry : view.seen) questions += entry.rfind("question", 0) == 0;
    EXPECT_EQ(questions, 2);
    EXPECT_NE(view.seen.back().find("waiting for another disc"), std::string::npos) << view.seen.back();
}

// With the interactive flag take() sends nothing for a question and keeps it open. decide() then
// returns the lines to send, which the caller must pass on itself.
TEST(ClientJobFollower, LeavesUnansweredQuestionsToTheTerminal) {
    JobFollower::Answers interactive;
    interactive.interactive = true;
    RecordingView view;
    JobFollower follower(interactive, view, 6);
    const std::string blank = "W1 902 medium is blank -> eject";
    EXPECT_TRUE(feed(follower, {blank}).empty());
    ASSERT_TRUE(follower.asking());
    EXPECT_EQ(follower.question().writer, 1);
    EXPECT_EQ(follower.question().code, 902);
    // The server may repeat the question while the user thinks. It stays open, but the view still
    // has its single entry.
    feed(follower, {blank});
    EXPECT_EQ(view.seen.size(), 1u);
    EXPECT_EQ(follower.decide(JobFollower::Decision::ACCEPT), std::vector<std::string>{"W1 setAcceptEmptyCD"});
    EXPECT_FALSE(follower.asking());
    // answered, the next question is asked again; a key answer needs a key
    feed(follower, {"W1 OK ", "W1 HINT CD detected", "W1 905 invalid user ID \"bob\" -> eject"});
    ASSERT_TRUE(follower.asking());
    // Accepting an invalid user ID without giving a key yields no line, as there is nothing to put
    // behind setAcceptKey.
    EXPECT_TRUE(follower.decide(JobFollower::Decision::ACCEPT).empty());
    // The hint between makes the same question count as a new one, so it can be decided again,
    // this time with a key.
    feed(follower, {"W1 HINT writer reserved", "W1 905 invalid user ID \"bob\" -> eject"});
    EXPECT_EQ(follower.decide(JobFollower::Decision::ACCEPT, "bob"), std::vector<std::string>{"W1 setAcceptKey bob"});
    feed(follower, {"W1 HINT writer reserved", "W1 904 no user ID -> eject"});
    // Cancelling concerns the whole job, so the line has no writer prefix although writer 1 asked.
    EXPECT_EQ(follower.decide(JobFollower::Decision::CANCEL), std::vector<std::string>{"cancel"});
    // The cancel line is already out, so a second call gives nothing. After the ERR below the job
    // is over and the result is the same.
    EXPECT_TRUE(follower.cancel().empty());
    feed(follower, {"ERR reservation cancelled"});
    EXPECT_FALSE(follower.succeeded());
    EXPECT_TRUE(follower.cancel().empty());
}

// Lines of two writers arrive mixed, and every entry must keep the number of its own writer. The
// final OK has no prefix and ends the job for both.
TEST(ClientJobFollower, ShowsEachWriterOfAJobOnSeveralWriters) {
    RecordingView view;
    JobFollower follower(JobFollower::Answers(), view, 6);
    feed(follower, {"W1 HINT cdrecord started", "W2 HINT making image", "W1 HINT percentDone 10",
                    "W2 HINT percentDone 20", "W2 101 cdrecord success (copy 1)", "OK cdrecord success"});
    // The 101 line, which reports one finished copy, is a note without its code and does not end
    // the job.
    const std::vector<std::string> expected = {"stage W1: cdrecord started", "stage W2: making image", "percent W1: 10",
                                               "percent W2: 20", "note W2: cdrecord success (copy 1)"};
    EXPECT_EQ(view.seen, expected);
    EXPECT_TRUE(follower.succeeded());
}

TEST(ClientJobFollower, TakesOnlyKeysTheWaitingJobReadsAsTheyStand) {
    // The last key has 32 characters, the longest that is taken.
    for (const char* key : {"alice", "K3y!", "12345678901234567890123456789012"})
        EXPECT_TRUE(JobFollower::validKey(key));
    // Refused are an empty key, blanks, tabs, a percent sign and, with 33 characters, a key one
    // too long.
    for (const char* key : {"", "a b", "50%", "123456789012345678901234567890123", "tab\there"})
        EXPECT_FALSE(JobFollower::validKey(key)) << key;
}

}  // namespace
