// SPDX-License-Identifier: GPL-2.0-or-later
// The client's reading of the lines a server sends during a disc job.
#include <gtest/gtest.h>
#include <string>

#include "../../tools/client/ServerLine.h"

namespace {

// One server line and all that parse() must make of it. Fields that do not apply keep their
// neutral value: writer 0 without a prefix, ok false unless the line is an OK, code 0 unless it is
// numbered, and an empty tag unless a tool wrote it.
struct LineCase {
    const char* line;
    int level;
    ServerLine::Kind kind;
    int writer;
    bool ok;
    int code;
    const char* tag;
    const char* text;
};

// A keyword counts only as a whole word, so OKAY is no final reply, and a code has three digits,
// so 1999 is none. A line that fits nothing becomes OTHER with its full text, prefix included, so
// that nothing gets lost.
TEST(ClientServerLine, TakesApartEveryKindOfLine) {
    // The carriage return at the end of a line is cut off. Exactly one blank separates a tool's
    // tag from its text: MKISOFS is followed by two, and the second stays in front of 9.98%.
    const LineCase cases[] = {
        {"OK ", 6, ServerLine::FINAL, 0, true, 0, "", ""},
        {"OK cdrecord success\r", 6, ServerLine::FINAL, 0, true, 0, "", "cdrecord success"},
        {"ERR reservation cancelled", 6, ServerLine::FINAL, 0, false, 0, "", "reservation cancelled"},
        {"W2 OK ", 6, ServerLine::FINAL, 2, true, 0, "", ""},
        {"W12 HINT percentDone 45.500000", 6, ServerLine::HINT, 12, false, 0, "", "percentDone 45.500000"},
        {"HINT", 6, ServerLine::HINT, 0, false, 0, "", ""},
        {"INFO Please insert a CD-R!", 6, ServerLine::INFO, 0, false, 0, "", "Please insert a CD-R!"},
        {"902 medium is blank -> eject", 6, ServerLine::NUMBERED, 0, false, 902, "", "medium is blank -> eject"},
        // level 5 names the writer after the code, counted from 0
        {"902 W1 medium is blank -> eject", 5, ServerLine::NUMBERED, 2, false, 902, "", "medium is blank -> eject"},
        // at level 6 the same words are the text (a user ID may read W1)
        {"903 W1", 6, ServerLine::NUMBERED, 0, false, 903, "", "W1"},
        {"W3 101 cdrecord success (copy 2)", 6, ServerLine::NUMBERED, 3, false, 101, "", "cdrecord success (copy 2)"},
        {"701 sector 17", 6, ServerLine::NUMBERED, 0, false, 701, "", "sector 17"},
        {"CDRECORD Track 01:   3 of  6 MB written", 6, ServerLine::TOOL, 0, false, 0, "CDRECORD",
         "Track 01:   3 of  6 MB written"},
        {"W1 KVXverify 12 MB, 3", 6, ServerLine::TOOL, 1, false, 0, "KVXverify", "12 MB, 3"},
        {"MKISOFS  9.98% done", 6, ServerLine::TOOL, 0, false, 0, "MKISOFS", " 9.98% done"},
        {"OKAY", 6, ServerLine::OTHER, 0, false, 0, "", "OKAY"},
        {"W HINT x", 6, ServerLine::OTHER, 0, false, 0, "", "W HINT x"},
        {"1999 lines", 6, ServerLine::OTHER, 0, false, 0, "", "1999 lines"},
        // a writer number no server has is no prefix (it overflowed to a negative index)
        {"W77777777777 HINT x", 6, ServerLine::OTHER, 0, false, 0, "", "W77777777777 HINT x"},
        {"901 W99999999999 insert", 5, ServerLine::NUMBERED, 0, false, 901, "", "W99999999999 insert"},
        {"", 6, ServerLine::OTHER, 0, false, 0, "", ""},
    };
    for (const LineCase& c : cases) {
        // The level matters for a W behind the code: at level 5 "902 W1" is writer 2, at level 6
        // "903 W1" is a text.
        ServerLine line = ServerLine::parse(c.line, c.level);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.writer, c.writer) << c.line;
        EXPECT_EQ(line.ok, c.ok) << c.line;
        EXPECT_EQ(line.code, c.code) << c.line;
        EXPECT_EQ(line.tag, c.tag) << c.line;
        EXPECT_EQ(line.text, c.text) << c.line;
    }
}

// A line may give progress, a rank, a stage or none of these, and each reader must refuse the
// lines of the others.
TEST(ClientServerLine, ReadsProgressRankAndStages) {
    // Track 3 of 6 is 50 percent, and a total of 0 counts as 100 instead of being divided by.
    // Numbers must be complete, so "4x" is refused, and so is a negative rank. A stage is matched
    // by its full text: "making images" is none.
    struct Case {
        const char* line;
        double percent;  // -1: no progress
        int rank;        // -1: no rank
        bool stage;
    } cases[] = {
        {"HINT percentDone 45", 45, -1, false},
        {"W2 HINT percentDone 99.500000", 99.5, -1, false},
        {"HINT Track 01: 3 of 6", 50, -1, false},
        {"HINT Track 01: 5 of 0", 100, -1, false},
        {"HINT percentDone", -1, -1, false},
        {"HINT percentDone 4x", -1, -1, false},
        {"HINT Track 01: x of 6", -1, -1, false},
        {"INFO percentDone 45", -1, -1, false},
        {"HINT rank 2", -1, 2, false},
        {"HINT rank", -1, -1, false},
        {"HINT rank -1", -1, -1, false},
        {"HINT writer reserved", -1, -1, true},
        {"W1 HINT CD was closed", -1, -1, true},
        {"HINT making images", -1, -1, false},
        {"INFO making image", -1, -1, false},
    };
    for (const Case& c : cases) {
        ServerLine line = ServerLine::parse(c.line, 6);
        double percent = -1;
        // The track form is tried only if the line is no percentDone hint. Both write to the same
        // variable, so the check below does not care which one matched.
        bool progress = line.percentDone(percent) || line.trackPercent(percent);
        EXPECT_EQ(progress, c.percent >= 0) << c.line;
        // The value is compared only after a successful read. Otherwise a wrong refusal would be
        // reported twice.
        if (progress) {
            EXPECT_DOUBLE_EQ(percent, c.percent) << c.line;
        }
        int rank = -1;
        EXPECT_EQ(line.rank(rank), c.rank >= 0) << c.line;
        if (c.rank >= 0) {
            EXPECT_EQ(rank, c.rank) << c.line;
        }
        EXPECT_EQ(line.stage(), c.stage) << c.line;
    }
}

// A drive's description may have any number of words, so the state has to be recognised at the end
// of the line, and what remains between it and the number is the description.
TEST(ClientServerLine, ReadsTheWriterListingFromItsEnd) {
    // Without a description ("199 1 free") or with an unknown state the whole line is refused. The
    // time left needs hours, minutes and seconds, so 9:59 is no valid end. The percentage is -1
    // for a state that has none.
    struct Case {
        const char* line;
        bool valid;
        int number;
        const char* description;
        const char* state;
        int percent;
    } cases[] = {
        {"199 1 SPNDRK VIRTUAL RW 1.00 free", true, 1, "SPNDRK VIRTUAL RW 1.00", "free", -1},
        {"199 2 SPNDRK VIRTUAL RW reserved by bob@10.0.0.2 00:09:59", true, 2, "SPNDRK VIRTUAL RW",
         "reserved by bob@10.0.0.2 00:09:59", -1},
        {"199 3 Plextor reserved 00:00:00", true, 3, "Plextor", "reserved 00:00:00", -1},
        {"199 1 A B creating image 45%", true, 1, "A B", "creating image 45%", 45},
        {"199 10 Drive writing 7%", true, 10, "Drive", "writing 7%", 7},
        {"199 x Drive free", false, 0, "", "", -1},
        {"199 1 free", false, 0, "", "", -1},
        {"199 1 Drive dancing 4%", false, 0, "", "", -1},
        {"199 1 Drive reserved 9:59", false, 0, "", "", -1},
        {"198 1 Drive free", false, 0, "", "", -1},
    };
    for (const Case& c : cases) {
        ServerLine::WriterStatus status;
        // Ends the test on a mismatch, since the fields of status say nothing if the line was
        // judged wrongly.
        ASSERT_EQ(ServerLine::parse(c.line, 6).writerStatus(status), c.valid) << c.line;
        if (!c.valid) continue;
        EXPECT_EQ(status.number, c.number) << c.line;
        EXPECT_EQ(status.description, c.description) << c.line;
        EXPECT_EQ(status.state, c.state) << c.line;
        EXPECT_EQ(status.percent, c.percent) << c.line;
    }
}

// 903 lies between the question codes but only reports a user ID. A question code inside a hint
// does not count either, because the kind of the line decides first.
TEST(ClientServerLine, KnowsTheMediumQuestions) {
    for (int code : {901, 902, 904, 905})
        EXPECT_TRUE(ServerLine::parse(std::to_string(code) + " text", 6).question()) << code;
    for (const char* line : {"903 alice", "101 cdrecord success (copy 1)", "HINT 902 x"})
        EXPECT_FALSE(ServerLine::parse(line, 6).question()) << line;
}

// The first number is the size and the third the free space, both in KB and rounded to the nearest
// MB. In the second case 4590208 / 1024 is 4482.6, shown as 4483, and 4590000 / 1024 is 4482.4,
// shown as 4482. The number in the middle is not shown.
TEST(ClientServerLine, TellsTheDiscSizeInMegabytes) {
    struct Case {
        const char* line;
        const char* words;  // null: not a capacity line
    } cases[] = {
        {"HINT capacity 719698 719698 501536", "disc: 703 MB, 490 MB free"},
        {"HINT capacity 4590208 4543296 4590000", "disc: 4483 MB, 4482 MB free"},
        {"HINT capacity 0 0 0", "disc: 0 MB, 0 MB free"},
        {"HINT capacity 719698 719698", nullptr},
        {"HINT capacity a b c", nullptr},
        {"INFO capacity 1 2 3", nullptr},
    };
    for (const Case& c : cases) {
        std::string words;
        ASSERT_EQ(ServerLine::parse(c.line, 6).capacity(words), c.words != nullptr) << c.line;
        // A null pointer must not reach the string comparison below, so the refused lines stop
        // here.
        if (c.words == nullptr) continue;
        EXPECT_EQ(words, c.words) << c.line;
    }
    // Internal hints are those the follower takes in without showing them. A rank is meant for the
    // user and is none.
    EXPECT_TRUE(ServerLine::parse("HINT msinfo 0 11400", 6).internal());
    EXPECT_TRUE(ServerLine::parse("HINT KByte 24690", 6).internal());
    EXPECT_FALSE(ServerLine::parse("HINT rank 1", 6).internal());
    EXPECT_EQ(ServerLine::stageInWords("growisofs started"), "writing the DVD");
    // A stage without a translation is returned as it came, so a newer server still gets its
    // stages shown.
    EXPECT_EQ(ServerLine::stageInWords("something new"), "something new");
    EXPECT_TRUE(ServerLine::parse("HINT dvd-format started", 6).stage());
}

}  // namespace
