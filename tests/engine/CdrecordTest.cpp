// SPDX-License-Identifier: GPL-2.0-or-later
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "config/Config.h"
#include "config/ToolPath.h"
#include "core/Exception.h"
#include "engine/steps/Cdrecord.h"
#include "engine/steps/CdrecordParser.h"
#include "engine/steps/MediumInfo.h"
#include "support/TempDir.h"
#include "support/ThrownMessage.h"

namespace {

using Lines = std::vector<std::string>;

// The parser alone, counting the requests to end the tool.
class Parser : public CdrecordParser {
public:
    // The medium may be nullptr; several tests below use that to check what the parser keeps by
    // itself.
    explicit Parser(MediumInfo* medium) : CdrecordParser(medium) {}
    int stops = 0;

protected:
    // Replaces the real ending of a process, so a test can tell a run that was stopped from one
    // that only threw.
    void stopTool() override { ++stops; }
};

// A fixed clock value handed to parseLine(), which makes the estimated end of writing an exact
// number to compare with.
constexpr time_t kNow = 1000000;

// Feeds the lines; returns the text of an exception thrown, "" when none.
std::string feed(CdrecordParser& parser, const Lines& lines) {
    // Feeding stops at the first exception, so lines after it are not parsed. The parser keeps its
    // state between calls, and a test may feed the same one again.
    for (const std::string& line : lines) {
        try {
            parser.parseLine(line.c_str(), kNow);
        } catch (Exception* e) {
            // Exceptions are thrown as pointers and the catcher owns them. The returned string is
            // built before the owner goes out of scope, so the text outlives the exception.
            ExceptionPtr owned(e);
            return e->message();
        }
    }
    return "";
}

// One table row: the name labels a failure, the lines go in, and the check looks at both places a
// fact can land, the parser and the medium record.
struct Case {
    const char* name;
    Lines lines;
    std::function<void(const Parser&, const MediumInfo&)> check;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both objects are new for each case, so nothing leaks from one row to the next. The
        // record is declared first because the parser is given a pointer to it and must not
        // outlive it.
        MediumInfo medium;
        Parser parser(&medium);
        // These tables hold only lines that let the run go on; an exception makes the case fail
        // here with its message.
        EXPECT_EQ(feed(parser, c.lines), "");
        c.check(parser, medium);
    }
}

// ---------------------------------------------------------------- the patterns

TEST(CdrecordParserTest, RecognisesEveryFactLine) {
    // Some rows show a rule by their second line or by a near miss. The manufacturer index counts
    // only at the start of a line; indented, it leaves -2. For the tray, the first Mode Sense line
    // whose third value is not 0 decides: 3 has the lowest bit set and gives 1, and the 2 after it
    // changes nothing, while 0 is passed over so that the following 2 gives 0.
    runCases({
        {"capacity",
         {"Blocks total: 359849 Blocks current: 359849 Blocks remaining: 203099"},
         [](const Parser& p, const MediumInfo& m) {
             EXPECT_EQ(p.lineKind(), CdrecordParser::CAPACITY_LINE);
             EXPECT_EQ(m.blocksTotal, 359849);
             EXPECT_EQ(m.blocksCurrent, 359849);
             EXPECT_EQ(m.blocksRemaining, 203099);
         }},
        {"session offset",
         {"wodim: Cannot read session offset"},
         [](const Parser& p, const MediumInfo&) {
             // The two unreadable states are kept apart: a session offset failure must not also
             // mark the TOC as unreadable.
             EXPECT_TRUE(p.sessionOffsetUnreadable());
             EXPECT_FALSE(p.tocUnreadable());
         }},
        {"TOC header",
         {"wodim: Cannot read TOC header"},
         [](const Parser& p, const MediumInfo&) { EXPECT_TRUE(p.tocUnreadable()); }},
        {"TOC/PMA",
         {"Cannot read TOC/PMA"},
         [](const Parser& p, const MediumInfo&) { EXPECT_TRUE(p.tocUnreadable()); }},
        {"sector size",
         {"Current Secsize: 2352"},
         [](const Parser&, const MediumInfo& m) { EXPECT_EQ(m.sectorSize, 2352); }},
        {"fixating",
         {"Fixating...", "Fixating time:   14.270s"},
         [](const Parser& p, const MediumInfo&) { EXPECT_TRUE(p.fixating()); }},
        {"fixation time alone is not the start",
         {"Fixating time:   14.270s"},
         [](const Parser& p, const MediumInfo&) { EXPECT_FALSE(p.fixating()); }},
        {"erasable", {"  Is erasable"}, [](const Parser&, const MediumInfo& m) { EXPECT_EQ(m.erasable, 1); }},
        {"not erasable",
         {"  Is erasable", "  Is not erasable"},
         [](const Parser&, const MediumInfo& m) { EXPECT_EQ(m.erasable, 0); }},
        {"manufacturer",
         {"  Manuf. index: 25"},
         [](const Parser&, const MediumInfo& m) { EXPECT_EQ(m.manufacturerIndex, -2); }},
        {"manufacturer at line start",
         {"Manuf. index: 25"},
         [](const Parser&, const MediumInfo& m) { EXPECT_EQ(m.manufacturerIndex, 25); }},
        {"may not fit",
         {"wodim: WARNING: Data may not fit on current disk."},
         [](const Parser& p, const MediumInfo&) {
             // The warning alone is only remembered and throws nothing; the run ends later, at the
             // count-down line, as LinesThatEndTheRun shows.
             EXPECT_TRUE(p.mayNotFit());
             EXPECT_STREQ(p.errorText(), "may not fit");
         }},
        {"mode sense, tray open bit",
         {"Mode Sense Data 00 0e 03", "Mode Sense Data 00 0e 02"},
         [](const Parser& p, const MediumInfo&) { EXPECT_EQ(p.trayOpen(), 1); }},
        {"mode sense, third value 0 decides nothing",
         {"Mode Sense Data 00 0e 00", "Mode Sense Data 00 0e 02"},
         [](const Parser& p, const MediumInfo&) { EXPECT_EQ(p.trayOpen(), 0); }},
        {"no such device",
         {"wodim: No such device or address. Cannot open SCSI driver!"},
         [](const Parser& p, const MediumInfo&) { EXPECT_TRUE(p.deviceMissing()); }},
        {"sense key and code",
         {"CDB:  2A 00 00 00 00 00 00 00 1F 00", "Sense Key: 0x3 Medium Error, Segment 0",
          "Sense Code: 0x0C Qual 0x00 (write error) Fru 0x0"},
         [](const Parser& p, const MediumInfo&) {
             // The sense values are kept twice: as the last ones seen, and in the record of the
             // command whose CDB line came before. That command is known by the first CDB byte,
             // here 0x2A, and the error text is what stands in parentheses on the Sense Code line.
             EXPECT_EQ(p.senseKey(), 3);
             EXPECT_EQ(p.senseCode(), 0x0C);
             EXPECT_EQ(p.firstErrorCommand(), 0x2A);
             EXPECT_EQ(p.command(0x2A)->senseKey, 3);
             EXPECT_EQ(p.command(0x2A)->senseCode, 0x0C);
             EXPECT_STREQ(p.errorText(), "write error");
         }},
        {"track sizes add up",
         {"Track 01: data   300 MB        ", "Track 02: audio   45 MB (04:30.00) no preemp"},
         [](const Parser& p, const MediumInfo&) { EXPECT_EQ(p.totalMB(), 345); }},
        {"other lines",
         {"Cdrecord-Clone 1.1.11 (Linux)", "Track 01: Total bytes read/written: 314572800/314572800 (153600 sectors)."},
         [](const Parser& p, const MediumInfo&) {
             // The closing line also starts with "Track 01:", but it must not be taken for a size
             // line, or the total would no longer be 0.
             EXPECT_EQ(p.lineKind(), CdrecordParser::OTHER_LINE);
             EXPECT_EQ(p.totalMB(), 0);
             // nullptr means that no error was seen; an empty string means something else, see the
             // test of the error texts.
             EXPECT_EQ(p.errorText(), nullptr);
         }},
    });
}

// Each row has a line that fits two patterns, and the order in which the parser tries them settles
// the result. Moving a pattern in the parser can break these rows even if the pattern itself is
// unchanged. In the first row the losing pattern would throw, which runCases() would report.
TEST(CdrecordParserTest, FirstMatchingPatternDecides) {
    runCases({
        {"capacity before the first-writable-address failure",
         {"Blocks total: 100 Blocks current: 100 Blocks remaining: 50 Cannot read first writable address"},
         [](const Parser& p, const MediumInfo& m) { EXPECT_EQ(m.blocksRemaining, 50); }},
        {"session offset before TOC",
         {"Cannot read session offset, Cannot read TOC header"},
         [](const Parser& p, const MediumInfo&) {
             EXPECT_TRUE(p.sessionOffsetUnreadable());
             EXPECT_FALSE(p.tocUnreadable());
         }},
        {"fixating before erasable",
         {"Fixating... Is not erasable"},
         [](const Parser& p, const MediumInfo& m) {
             EXPECT_TRUE(p.fixating());
             EXPECT_EQ(m.erasable, 0);
         }},
        {"count-down before may-not-fit",
         {"Starting to write CD/DVD at speed 16.0 in real TAO mode for single session.",
          "Last chance to quit, may not fit on current disk"},
         [](const Parser& p, const MediumInfo&) { EXPECT_FALSE(p.mayNotFit()); }},
        {"no such device before sense code",
         {"CDB:  00 00 00 00 00 00", "Sense Code: 0x3A Qual 0x02 (No such device)"},
         [](const Parser& p, const MediumInfo&) {
             // The text in parentheses wins over the Sense Code at the start of the line, so the
             // command gets no error and code 0x3A is not read as a missing medium.
             EXPECT_TRUE(p.deviceMissing());
             EXPECT_EQ(p.firstErrorCommand(), -1);
             EXPECT_FALSE(p.noMediumReported());
         }},
        {"track size before progress",
         {"Track 01: data 300 MB written (fifo 50%)"},
         [](const Parser& p, const MediumInfo&) {
             // The line adds its 300 MB to the total and is not reported as progress, although it
             // has "written" and a fifo figure.
             EXPECT_EQ(p.totalMB(), 300);
             EXPECT_EQ(p.lineKind(), CdrecordParser::OTHER_LINE);
         }},
    });
}

// ---------------------------------------------------------------- commands

TEST(CdrecordParserTest, TestUnitReadyRecordTellsTrayAndMedium) {
    // All rows have sense code 0x3A, no medium, and differ in the qualifier, which tells the tray:
    // 2 is open, 1 is closed, and 0 leaves it unknown.
    struct TrayCase {
        const char* qualifier;
        int tray;
        bool open, closed;
    } cases[] = {{"0x02 (medium not present - tray open)", 1, true, false},
                 {"0x01 (medium not present - tray closed)", 0, false, true},
                 {"0x00 (medium not present)", -1, false, false}};
    for (const TrayCase& c : cases) {
        SCOPED_TRACE(c.qualifier);
        // No medium record is needed here, since the tray and command states live in the parser.
        Parser p(nullptr);
        feed(p, {"CDB:  00 00 00 00 00 00", "Sense Key: 0x2 Not Ready, Segment 0",
                 std::string("Sense Code: 0x3A Qual ") + c.qualifier + " Fru 0x0",
                 "cmd finished after 0.001s timeout 40s"});
        EXPECT_TRUE(p.noMediumReported());
        EXPECT_TRUE(p.unitNoMedium());
        EXPECT_FALSE(p.unitReadyOk());  // sense data held: no good finish
        // trayOpen() has three values. With -1 for unknown, trayIsOpen() and trayIsClosed() are
        // both false, so one can't be used as the opposite of the other.
        EXPECT_EQ(p.trayOpen(), c.tray);
        EXPECT_EQ(p.trayIsOpen(), c.open);
        EXPECT_EQ(p.trayIsClosed(), c.closed);
    }

    Parser becoming(nullptr);
    feed(becoming, {"CDB:  00 00 00 00 00 00", "Sense Key: 0x2 Not Ready",
                    "Sense Code: 0x04 Qual 0x01 (logical unit is in process of becoming ready) Fru 0x0"});
    // Code 0x04 with qualifier 0x01 is a drive still getting ready, which must not count as an
    // empty one.
    EXPECT_TRUE(becoming.unitBecomingReady());
    EXPECT_FALSE(becoming.unitNoMedium());
    EXPECT_FALSE(becoming.noMediumReported());

    // A new command block clears the record; a clean finish then counts.
    feed(becoming, {"CDB:  00 00 00 00 00 00", "cmd finished after 0.000s timeout 40s", "cmd finished"});
    EXPECT_TRUE(becoming.unitReadyOk());
    // Both finish lines count, the one with a time and the bare one, because each comes while the
    // command has no sense data.
    EXPECT_EQ(becoming.command(0)->okCount, 2);
    EXPECT_FALSE(becoming.unitBecomingReady());
}

TEST(CdrecordParserTest, LinesWithoutAValidCommandBlockChangeNoRecord) {
    // A finish or sense line belongs to the command of the latest CDB line. With none before it,
    // it must not fall to command 0, which is a real command, Test Unit Ready.
    Parser p(nullptr);
    feed(p, {"cmd finished", "Sense Code: 0x3A Qual 0x02 (medium not present)"});
    EXPECT_EQ(p.command(0)->okCount, 0);
    EXPECT_EQ(p.command(0)->senseKey, -1);
    EXPECT_EQ(p.firstErrorCommand(), -1);
    EXPECT_FALSE(p.noMediumReported());
    EXPECT_EQ(p.senseCode(), 0x3A);  // the last values are still kept

    // 1FF does not fit in one byte, so it is no valid command. It also ends the block of the valid
    // 00 line before it; otherwise the sense data that follows would be booked on command 0.
    feed(p, {"CDB:  00", "CDB: 1FF", "Sense Code: 0x3A Qual 0x02 (medium not present)", "cmd finished"});
    EXPECT_EQ(p.currentCommand(), -1);
    EXPECT_EQ(p.firstErrorCommand(), -1);
    EXPECT_EQ(p.command(0)->okCount, 0);
    // Command numbers are one byte, 0 to 255; a number past that gives nullptr instead of a
    // record.
    EXPECT_EQ(p.command(256), nullptr);
}

TEST(CdrecordParserTest, ErrorTextsComeFromTheFirstAndLastFailingCommands) {
    Parser p(nullptr);
    EXPECT_EQ(p.errorText(), nullptr);
    EXPECT_EQ(p.lastErrorText(), nullptr);
    // Two different commands fail in turn, 0x5B and then 0x35. errorText() stays with the first,
    // while lastErrorText() moves on to the latest.
    feed(p, {"CDB:  5B 00 02 00 00 00 00 00 00 00", "Sense Key: 0x5 Illegal Request",
             "Sense Code: 0x73 Qual 0x03 (power calibration area error) Fru 0x0", "CDB:  35 00 00 00 00 00 00 00 00 00",
             "Sense Key: 0x4 Hardware Error",
             "Sense Code: 0x44 Qual 0x00 (internal target failure with a very long explanation text) Fru 0x0"});
    EXPECT_STREQ(p.errorText(), "power calibration area error");
    // Messages are kept up to 44 characters, so the long explanation is cut in the middle of a
    // word.
    EXPECT_STREQ(p.lastErrorText(), "internal target failure with a very long exp");
    EXPECT_EQ(std::strlen(p.lastErrorText()), 44u);
    EXPECT_EQ(p.lastErrorCommand(), 0x35);

    // A sense line without a parenthesised text leaves an empty message, and
    // a later "may not fit" does not replace the command's text.
    Parser bare(nullptr);
    // The failed command takes precedence over the warning even though it has no text to show, so
    // the result is an empty string and neither nullptr nor "may not fit".
    feed(bare, {"CDB:  2A 00", "Sense Code: 0x0C Qual 0x00", "Data may not fit on current disk."});
    EXPECT_STREQ(bare.errorText(), "");

    // Overburning allowed: the warning is no error.
    Parser overburn(nullptr);
    // Set before any line is fed, because the warning is judged when it is parsed.
    overburn.setOverburn(true);
    feed(overburn, {"WARNING: Data may not fit on current disk."});
    EXPECT_FALSE(overburn.mayNotFit());
    EXPECT_EQ(overburn.errorText(), nullptr);
}

// ---------------------------------------------------------------- runs that end

TEST(CdrecordParserTest, LinesThatEndTheRun) {
    // The text is the message of the exception that ends the run, and stops counts the calls of
    // stopTool(). Failures such as an unreadable address only throw; those found at the count-down
    // also stop the tool. A multi session needs at least 11,250 blocks left, which is 150 s at 75
    // blocks a second: 11,249 ends the run and 11,250 lets it go on. A single session may start
    // with just 100.
    struct EndCase {
        const char* name;
        Lines lines;
        bool overburn;
        const char* text;  // "" when the run goes on
        int stops;
    } cases[] = {
        {"first writable address",
         {"wodim: Cannot read first writable address"},
         false,
         "can't read first writable address",
         0},
        {"reload disk", {"Re-load disk and hit <CR>"}, false, "Hardware error. Try again!", 0},
        {"speed mismatch",
         {"wodim: Trying to use high speed medium on low speed writer."},
         false,
         "Trying to use high speed medium on low speed writer.",
         0},
        {"may not fit",
         {"WARNING: Data may not fit on current disk.", "Last chance to quit, starting real write in 9 seconds."},
         false,
         "may not fit",
         1},
        {"may not fit with overburn",
         {"WARNING: Data may not fit on current disk.",
          "Starting to write CD/DVD at speed 16.0 in real TAO mode for single session.",
          "Last chance to quit, starting real write"},
         true,
         "",
         0},
        {"multi session, 11,249 blocks left",
         {"Blocks total: 359849 Blocks current: 200000 Blocks remaining: 11249",
          "Starting to write CD/DVD at speed 16.0 in real TAO mode for multi session.",
          "Last chance to quit, starting real write"},
         false,
         "restartWithoutMulti",
         1},
        {"multi session, 11,250 blocks left",
         {"Blocks total: 359849 Blocks current: 200000 Blocks remaining: 11250",
          "Starting to write CD/DVD at speed 16.0 in real TAO mode for multi session.",
          "Last chance to quit, starting real write"},
         false,
         "",
         0},
        {"single session, little room",
         {"Blocks total: 359849 Blocks current: 200000 Blocks remaining: 100",
          "Starting to write CD/DVD at speed 16.0 in real TAO mode for single session.",
          "Last chance to quit, starting real write"},
         false,
         "",
         0},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        MediumInfo medium;
        Parser p(&medium);
        p.setOverburn(c.overburn);
        // An empty expected text stands for a run that goes on, as feed() returns "" when nothing
        // was thrown.
        EXPECT_EQ(feed(p, c.lines), c.text);
        EXPECT_EQ(p.stops, c.stops);
    }

    // Without a medium record the session rule cannot apply.
    Parser noMedium(nullptr);
    EXPECT_EQ(feed(noMedium, {"Last chance to quit, starting real write"}), "");
}

// ---------------------------------------------------------------- progress

TEST(CdrecordParserTest, ProgressCountsEveryTrackOnce) {
    MediumInfo medium;
    Parser p(&medium);
    // Both size lines come before the first progress line, so the total is already 300 + 200 = 500
    // while track 1 is still at 0.
    feed(p, {"Track 01: data   300 MB", "Track 02: data   200 MB", "Track 01:    0 of  300 MB written."});
    // Starting values that no result can have, so a call that stored nothing would be noticed.
    int written = -1, total = -1;
    p.progressMB(written, total);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(total, 500);

    // The steps build on each other in one parser. The full line of track 1 comes twice and must
    // count once: written stays at 300, not 600. The first line of track 2 then gives 300 + 20 =
    // 320. A line without a fifo figure counts as 100.
    struct Step {
        const char* line;
        int written, fifo;
    } steps[] = {
        {"Track 01:   12 of  300 MB written.", 12, 100},
        {"Track 01:  150 of  300 MB written (fifo  97%) [buf  99%]  16.2x.", 150, 97},
        {"Track 01:  300 of  300 MB written (fifo 100%) [buf  99%]  16.2x.", 300, 100},
        {"Track 01:  300 of  300 MB written (fifo 100%) [buf 100%]  16.0x.", 300, 100},
        {"Track 02:   20 of  200 MB written (fifo  88%) [buf  99%]  16.0x.", 320, 88},
        {"Track 02:  200 of  200 MB written (fifo  90%) [buf  99%]  16.0x.", 500, 90},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        p.parseLine(s.line, kNow);
        EXPECT_EQ(p.lineKind(), CdrecordParser::PROGRESS_LINE);
        p.progressMB(written, total);
        EXPECT_EQ(written, s.written);
        EXPECT_EQ(p.fifoPercent(), s.fifo);
    }
    // With its full line, track 2 too has moved from the running track to the finished sum, so
    // nothing is left in trackMB().
    EXPECT_EQ(p.finishedMB(), 500);
    EXPECT_EQ(p.trackMB(), 0);
    // the closing lines of the tracks add up to what was written
    p.parseLine("Track 01: Total bytes read/written: 314572800/314572800 (153600 sectors).", kNow);
    // The two figures differ here, and the second one is added: 314,572,800 + 209,716,224 =
    // 524,289,024 bytes.
    p.parseLine("Track 02: Total bytes read/written: 209715000/209716224 (102401 sectors).", kNow);
    EXPECT_EQ(medium.writtenBytes, 314572800LL + 209716224LL);
    // a garbled figure no disc holds counts for nothing (it overflowed the sum)
    p.parseLine("Track 03: Total bytes read/written: 1/9223372036854775807 (1 sectors).", kNow);
    EXPECT_EQ(medium.writtenBytes, 314572800LL + 209716224LL);
    p.parseLine("Fixating...", kNow);
    EXPECT_EQ(p.lineKind(), CdrecordParser::OTHER_LINE);
}

TEST(CdrecordParserTest, WriteStartEstimatesDataAndFixationTimes) {
    // The expected end is the start plus 9 s plus the writing time. The blocks to write are
    // current minus remaining, plus the lead blocks, at 75 a second and divided by the speed.
    // First row: 359849 - 203099 = 156750, with 11250 more 168000, which is 2240 s, or 140 s at
    // 16x, so kNow + 149. A disc counts as empty when current equals total.
    struct Estimate {
        const char* name;
        int total, current, remaining, erasable;
        const char* startLine;
        int speed, single;
        time_t writeEnd;
        // The integer divisions must stay in this order, since each cuts off its remainder: 150 /
        // 16 is 9, and 9 * 140 / 100 is 12, whereas scaling first would give 210 / 16 = 13.
        int fixation;
    } cases[] = {
        // Empty disc: 11,250 lead blocks, 150 s at single speed.
        {"empty CD-R at 16x", 359849, 359849, 203099, 0,
         "Starting to write CD/DVD at speed  16.0 in real TAO mode for single session.", 16, 1,
         kNow + 9 + ((156750 + 11250) / 75) / 16, (150 / 16) * 140 / 100},
        // Later session: 6,750 lead blocks; rewritable media fixate longer.
        {"second session on CD-RW at 4x", 359849, 200000, 100000, 1,
         "Starting to write CD/DVD at speed   4.0 in real TAO mode for multi session.", 4, 0,
         kNow + 9 + ((100000 + 6750) / 75) / 4, (90 / 4) * 220 / 100},
        {"speed 0 counts as 1", 1000, 1000, 0, 0,
         "Starting to write CD/DVD at speed 0 in real SAO mode for single session.", 1, 1, kNow + 9 + (12250 / 75),
         150 * 140 / 100},
    };
    for (const Estimate& c : cases) {
        SCOPED_TRACE(c.name);
        MediumInfo medium;
        medium.blocksTotal = c.total;
        medium.blocksCurrent = c.current;
        medium.blocksRemaining = c.remaining;
        medium.erasable = c.erasable;
        // Set to the opposite of what is expected, so the check below passes only if the start
        // line itself wrote the value.
        medium.singleSession = 1 - c.single;
        Parser p(&medium);
        // Before a start line is seen, the estimate is 150 s, the figure for single speed.
        EXPECT_EQ(p.fixationSeconds(), 150);
        feed(p, {c.startLine});
        EXPECT_EQ(medium.writeSpeed, c.speed);
        EXPECT_EQ(medium.singleSession, c.single);
        EXPECT_EQ(p.writeStart(), kNow);
        EXPECT_EQ(p.writeEnd(), c.writeEnd);
        EXPECT_EQ(p.fixationSeconds(), c.fixation);
    }
    EXPECT_EQ((150 / 16) * 140 / 100, 12);  // the first case in numbers
    EXPECT_EQ((90 / 4) * 220 / 100, 48);

    // Without a medium record the line is not a start line.
    Parser noMedium(nullptr);
    feed(noMedium, {"Starting to write CD/DVD at speed 16.0 in real TAO mode for single session."});
    EXPECT_EQ(noMedium.fixationSeconds(), 150);
}

// ---------------------------------------------------------------- the process

class CdrecordProcessTest : public ::testing::Test {
protected:
    // A fake recorder: prints its first argument, then the given output.
    std::string tool(const std::string& body) {
        // The script lies in the fixture's own directory, and googletest builds a new fixture for
        // each test, so two tests never share a tool.
        std::string path = dir_ / "cdrecord";
        // Echoing the first argument lets a test see what the recorder object really put on the
        // command line.
        dir_.write("cdrecord", "#!/bin/sh\necho \"$1\"\n" + body);
        ::chmod(path.c_str(), 0700);
        return path;
    }
    TempDir dir_{"cdrecord"};
};

TEST_F(CdrecordProcessTest, ReadLineParsesTheToolsOutput) {
    std::string path = tool(
        "printf 'Blocks total: 359849 Blocks current: 359849 Blocks remaining: 203099\\n'\n"
        "printf 'Starting to write CD/DVD at speed 16.0 in real TAO mode for single session.\\n'\n"
        "printf 'Track 01: data   300 MB\\n'\n"
        "printf 'Track 01:   12 of  300 MB written.\\rTrack 01:  150 of  300 MB written (fifo  97%%) [buf  99%%]\\r'\n"
        "printf '\\nFixating...\\n'\n"
        "exit 3\n");
    MediumInfo medium;
    Cdrecord recorder(path.c_str(), "0,1,0", &medium);
    recorder.start(nullptr, false);
    Lines lines;
    std::vector<int> kinds;
    // lineKind() describes the latest line only, so it is collected inside the loop, next to the
    // text it belongs to.
    while (const char* line = recorder.readLine(30)) {
        lines.emplace_back(line);
        kinds.push_back(recorder.lineKind());
    }
    // The script's own exit status comes through unchanged; a status other than 0 does not throw
    // while the lines are read.
    EXPECT_EQ(recorder.getResult(), 3);
    // Seven lines: the echoed argument, capacity, start, track size, two progress lines and the
    // fixating line. The carriage return and the newline after it make no empty line between them.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "dev=0,1,0");
    EXPECT_EQ(lines[5], "Track 01:  150 of  300 MB written (fifo  97%) [buf  99%]");
    // By the lines they stand for, 1 is the capacity line, 2 a progress line and 0 any other.
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 0, 0, 2, 2, 0}));
    EXPECT_EQ(medium.blocksRemaining, 203099);
    EXPECT_EQ(medium.writeSpeed, 16);
    EXPECT_EQ(medium.singleSession, 1);
    int written, total;
    // Of the two progress lines the later one holds, so written is 150 and not 12 + 150.
    recorder.progressMB(written, total);
    EXPECT_EQ(written, 150);
    EXPECT_EQ(total, 300);
    EXPECT_EQ(recorder.fifoPercent(), 97);
    EXPECT_TRUE(recorder.fixating());
}

TEST_F(CdrecordProcessTest, CountdownWithoutRoomEndsTheToolFirst) {
    // The tool would wait for input for ever; the parser must end it.
    std::string path = tool(
        "printf 'Blocks total: 359849 Blocks current: 300000 Blocks remaining: 5000\\n'\n"
        "printf 'Starting to write CD/DVD at speed 16.0 in real TAO mode for multi session.\\n'\n"
        "printf 'Last chance to quit, starting real write in    9 seconds.\\n'\n"
        "read answer\n");
    // 5,000 blocks are left, fewer than the 11,250 a multi session needs, so the count-down line
    // triggers the restart.
    MediumInfo medium;
    Cdrecord recorder(path.c_str(), "0,1,0", &medium);
    recorder.start(nullptr, false);
    // The loop has no end of its own here: the script never exits by itself, and only the
    // exception thrown from readLine() leads out of it.
    Thrown thrown = thrownBy([&] {
        while (recorder.readLine(30) != nullptr) {
        }
    });
    EXPECT_EQ(thrown.message, "restartWithoutMulti");
    EXPECT_EQ(thrown.kind, Exception::Kind::RESTART_WITHOUT_MULTI);
    // A tool ended by a signal reports the signal number on top of kSignalBase, so this result
    // shows that SIGTERM ended the script and not a normal exit.
    EXPECT_EQ(recorder.getResult(), Process::kSignalBase + SIGTERM);
}

TEST(CdrecordConfigTest, RunsTheConfiguredRecorderOnTheWritersAddress) {
    Config config;
    // The address goes in before the recorder is built, and the same number 1 picks the device in
    // both places.
    config.device(1).address = "ATA:1,0,0";
    MediumInfo medium;
    Cdrecord recorder(config, 1, &medium);
    EXPECT_EQ(std::string(recorder.getArg(0)), ToolPath::programPath(config, "cdrecord").str());
    EXPECT_STREQ(recorder.getArg(1), "dev=ATA:1,0,0");
    // Just the program and its dev= argument; everything else on the command line is added by the
    // caller.
    EXPECT_EQ(recorder.getArgc(), 2);
    EXPECT_EQ(recorder.medium(), &medium);
}

}  // namespace
