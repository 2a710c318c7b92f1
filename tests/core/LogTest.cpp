// SPDX-License-Identifier: GPL-2.0-or-later
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Exception.h"
#include "core/Log.h"
#include "core/PrintWriter.h"
#include "core/Thread.h"
#include "support/LogCapture.h"

namespace {

// A newline at the end of the text yields no extra empty element, so size() counts entries
// exactly, and an empty log gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The text after the "hhmmss Tnnnnn Ln " head.
std::string body(const std::string& line) {
    // The head takes 6 + 1 + 6 + 1 + 2 + 1 = 17 characters. A line that is no longer than that
    // comes back whole instead of making substr throw.
    return line.size() > 17 ? line.substr(17) : line;
}

}  // namespace

TEST(Log, LineCarriesTimeThreadAndLevel) {
    LogCapture capture(2);
    capture.log().log(2, "reading config");
    auto all = lines(capture.text());
    ASSERT_EQ(all.size(), 1u);
    std::regex layout(R"(^\d{6} T\d{5} L2 reading config$)");
    EXPECT_TRUE(std::regex_match(all[0], layout)) << all[0];
    // "T", five digits and the terminator need 7 of the 8 bytes.
    char number[8];
    std::snprintf(number, sizeof number, "T%05d", Thread::currentThread()->getNumber());
    EXPECT_NE(all[0].find(number), std::string::npos);
}

TEST(Log, LevelFilterAndNewlines) {
    LogCapture capture(3);
    capture.log().log(4, "too verbose");
    capture.log().log(3, "one\ntwo\nthree");
    auto all = lines(capture.text());
    // One line proves two things at once: the level 4 entry was dropped, and the newlines inside
    // the level 3 entry did not split it.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(body(all[0]), "one<br>two<br>three");
}

TEST(Log, RepeatsAreFoldedUntilADifferentEntry) {
    LogCapture capture(1);
    // The first call writes the line and the other nine are only counted. The count reaches the
    // file when an entry with different text arrives, which is why the file holds a single line
    // after the loop.
    for (int i = 0; i < 10; ++i) capture.log().log(1, "same");
    EXPECT_EQ(lines(capture.text()).size(), 1u) << "a run at the end is reported only later";
    capture.log().log(1, "other");
    auto all = lines(capture.text());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(body(all[0]), "same");
    // The count line has no time, thread and level head, so it is compared whole and not through
    // body().
    EXPECT_EQ(all[1], "repeated 9 times");
    EXPECT_EQ(body(all[2]), "other");
}

TEST(Log, TemporaryStringsAreConsumed) {
    LogCapture capture(4);
    // This goes through the free function log(), not capture.log(), and the entry must still
    // arrive in the captured text.
    log(4, String::tmp()->append("Connection ")->append(3)->append(" accepted"));
    EXPECT_EQ(body(lines(capture.text()).at(0)), "Connection 3 accepted");
}

TEST(Log, DebugLinesFollowTheSelection) {
    LogCapture capture(1);
    // The file level is 1, so only the selection can let these lines through. "Process::start" and
    // "Process" both occur in this string, "PrintWriter::write" does not.
    capture.log().setDebugSelection("Server Process::start");
    capture.log().debug("Process::start", "start() /bin/true 12");
    capture.log().debug("Process", "~Process() /bin/true");
    capture.log().debug("PrintWriter::write", "hidden");
    auto all = lines(capture.text());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(body(all[0]), "Process::start start() /bin/true 12");
    EXPECT_EQ(body(all[1]), "Process ~Process() /bin/true") << "a plain substring test decides";
    capture.log().setDebugSelection("");
    // "Anything" occurs nowhere in the earlier selection; above level 8 the name no longer has to
    // match.
    capture.log().setLevel(9);
    capture.log().debug("Anything", "shown above level 8");
    // The two earlier lines are still in the text, so the new one is taken from the end.
    EXPECT_EQ(body(lines(capture.text()).back()), "Anything shown above level 8");
}

TEST(Log, SupportTextKeepsLevelsUpToFiveThatTheFileDoesNot) {
    LogCapture capture(1);
    // From here on entries are kept in memory too. That store has its own limit: level 4 passes
    // although the file takes level 1 only, while level 6 reaches neither.
    capture.log().setSupportForm(true);
    capture.log().log(4, "only in memory");
    capture.log().log(1, "everywhere");
    capture.log().log(6, "nowhere");
    EXPECT_EQ(lines(capture.text()).size(), 1u);
    std::string support = capture.log().takeSupportText();
    EXPECT_NE(support.find("L4 only in memory"), std::string::npos);
    EXPECT_NE(support.find("L1 everywhere"), std::string::npos);
    EXPECT_EQ(support.find("nowhere"), std::string::npos);
}

TEST(Log, SupportTextHoldsHeadCutMarkAndWindow) {
    LogCapture capture(1);
    capture.log().setSupportForm(true);
    // Level 5 is kept in memory but stays out of the file. Of the 1300 entries, 1 to 200 form the
    // head, 601 to 1300 the window of the latest 700, and the 400 between them give way to the cut
    // mark.
    for (int i = 1; i <= 1300; ++i) capture.log().log(5, ("entry " + std::to_string(i)).c_str());
    std::string support = capture.log().takeSupportText();
    EXPECT_NE(support.find(" entry 200\n"), std::string::npos) << "the head stays";
    EXPECT_EQ(support.find(" entry 201\n"), std::string::npos) << "the middle is cut";
    EXPECT_EQ(support.find(" entry 600\n"), std::string::npos);
    EXPECT_NE(support.find("<-- cut -->\n"), std::string::npos);
    EXPECT_NE(support.find(" entry 601\n"), std::string::npos) << "the window starts after the cut";
    EXPECT_NE(support.find(" entry 1300\n"), std::string::npos);
    // Taking the text has a side effect: it empties the window. Any check on the window therefore
    // has to use the first result.
    std::string after = capture.log().takeSupportText();
    EXPECT_NE(after.find(" entry 200\n"), std::string::npos);
    EXPECT_EQ(after.find(" entry 1300\n"), std::string::npos) << "taking the text leaves only the head";
}

TEST(Log, IdleEntryFreezesTheHead) {
    LogCapture capture(1);
    capture.log().setSupportForm(true);
    capture.log().log(1, "start-up");
    // This text ends the head after two entries, long before its 200 are reached. The idle entry
    // itself still belongs to the head; what follows goes to the window.
    capture.log().log(5, "waiting for request...");
    capture.log().log(5, "after the head");
    std::string support = capture.log().takeSupportText();
    EXPECT_NE(support.find("after the head"), std::string::npos);
    // The first call emptied the window, so this second one shows the head alone.
    std::string head = capture.log().takeSupportText();
    EXPECT_NE(head.find("waiting for request..."), std::string::npos);
    EXPECT_EQ(head.find("after the head"), std::string::npos);
}

TEST(Log, RotatesToThePreviousDayFileAfterMidnight) {
    LogCapture capture(2);
    struct tm evening = {};
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December. With tm_isdst at -1, mktime
    // works out by itself whether summer time applies.
    evening.tm_year = 2026 - 1900;
    evening.tm_mon = 11;
    evening.tm_mday = 20;
    evening.tm_hour = 23;
    evening.tm_min = 59;
    evening.tm_isdst = -1;
    time_t before = mktime(&evening);
    time_t clock = before;
    // The lambda holds a reference, so a later assignment to clock moves the log's time without
    // another setClock call.
    capture.log().setClock([&clock] { return clock; });
    capture.log().log(2, "late");
    // The name carries the day that has ended, not the day on which the rotation happens.
    std::string dayFile = capture.dir() + "/log-20261220.txt";
    { std::ofstream taken(dayFile); }  // an earlier file of that day exists
    clock = before + 120;              // 00:01 on the next day
    capture.log().log(2, "early");
    std::ifstream rotated(dayFile + "a");
    ASSERT_TRUE(rotated.good()) << "the next free letter is used";
    std::stringstream old;
    old << rotated.rdbuf();
    EXPECT_NE(old.str().find("late"), std::string::npos);
    // The closing line names the day file without the added letter, although the text now lives in
    // the file ending in "a".
    EXPECT_NE(old.str().find("End of " + dayFile + "\n"), std::string::npos);
    EXPECT_NE(capture.text().find("early"), std::string::npos);
    // Rotation starts the current file afresh; the old entries are found only in the day file.
    EXPECT_EQ(capture.text().find("late"), std::string::npos);
    ::unlink(dayFile.c_str());
    ::unlink((dayFile + "a").c_str());
}

TEST(Log, LevelOneNeverRotates) {
    LogCapture capture(1);
    struct tm evening = {};
    evening.tm_year = 2026 - 1900;
    evening.tm_mon = 11;
    evening.tm_mday = 20;
    evening.tm_hour = 23;
    evening.tm_isdst = -1;
    time_t clock = mktime(&evening);
    capture.log().setClock([&clock] { return clock; });
    capture.log().log(1, "late");
    // From 23:00 this leads to 01:00 on the next day, so midnight is passed just as in the
    // rotation test and only the level differs.
    clock += 3600 * 2;
    capture.log().log(1, "early");
    struct stat st;
    // stat fails when the day file does not exist, which is the result wanted here.
    EXPECT_NE(::stat((capture.dir() + "/log-20261220.txt").c_str(), &st), 0);
    EXPECT_NE(capture.text().find("late"), std::string::npos);
}

TEST(Log, ReopenFollowsARenamedFile) {
    LogCapture capture(1);
    capture.log().log(1, "before");
    std::string moved = capture.dir() + "/log.1";
    // Renaming does not disturb an open file: until reopen() is called, the log would go on
    // writing to log.1.
    ASSERT_EQ(::rename((capture.dir() + "/log").c_str(), moved.c_str()), 0);
    capture.log().reopen();
    capture.log().log(1, "after");
    // The new file starts empty, so "before" must have stayed in the renamed one.
    EXPECT_EQ(lines(capture.text()).size(), 1u);
    EXPECT_NE(capture.text().find("after"), std::string::npos);
    ::unlink(moved.c_str());
}

// A reopen that failed (the directory was away) leaves the log without a
// file; the next reopen brings it back.
TEST(Log, AFailedReopenIsMendedByTheNextOne) {
    LogCapture capture(1);
    capture.log().log(1, "before");
    std::string away = capture.dir() + ".away";
    // With the directory gone from its path, reopen() cannot create the file. The log must then
    // drop entries rather than fail in its callers.
    ASSERT_EQ(::rename(capture.dir().c_str(), away.c_str()), 0);
    capture.log().reopen();
    capture.log().log(1, "lost");
    EXPECT_FALSE(capture.log().isOpen());
    ASSERT_EQ(::rename(away.c_str(), capture.dir().c_str()), 0);
    capture.log().reopen();
    capture.log().log(1, "after");
    EXPECT_NE(capture.text().find("after"), std::string::npos);
    // An entry logged while there was no file is not kept back and written later.
    EXPECT_EQ(capture.text().find("lost"), std::string::npos);
}

// Control characters other than the newline become "_": no entry spans
// two lines or moves the terminal.
TEST(Log, ControlCharactersBecomeUnderscores) {
    LogCapture capture(1);
    // Carriage return, escape and delete each become one "_", and the newline becomes "<br>". The
    // bytes from 0x80 up are no control characters here, so the UTF-8 letters at the end survive
    // unchanged.
    capture.log().log(1, "user <eve\rroot\x1b[2J\x7f> two\nlines gr\xc3\xbc\xc3\x9f");
    EXPECT_NE(capture.text().find(" L1 user <eve_root_[2J_> two<br>lines gr\xc3\xbc\xc3\x9f\n"), std::string::npos)
        << capture.text();
    EXPECT_EQ(lines(capture.text()).size(), 1u);
}

// The entry of a crash handler has the form of every entry and stays one
// line; it also comes while a repeat is being folded.
TEST(Log, CrashEntryHasTheFormOfAnEntry) {
    LogCapture capture(1);
    capture.log().log(1, "same");
    capture.log().log(1, "same");
    // Unlike log(), which writes "<br>", the crash entry turns a newline into "_".
    capture.log().crashEntry(1, "sigSegvHandler: preparing\nfor termination");
    capture.log().crashEntry(2, "above the level in force");
    std::vector<std::string> all = lines(capture.text());
    // The two lines are the first "same" and the crash entry. The pending repeat gets no count
    // line in between, and the level 2 entry is filtered as usual.
    ASSERT_EQ(all.size(), 2u) << capture.text();
    EXPECT_TRUE(std::regex_match(all[1], std::regex(R"(\d{6} T\d{5} L1 sigSegvHandler: preparing_for termination)")))
        << all[1];
}

TEST(Log, EntriesBeforeOpenAreDropped) {
    Log unopened;
    unopened.log(1, "nowhere to go");
    EXPECT_FALSE(unopened.isOpen());
}

TEST(PrintWriter, WritesEverythingAndTimesOutOnAStalledPeer) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    {
        PrintWriter writer(pair[0], 1);
        writer.write("hello");
        // Zeroed and larger than the five bytes read, so the text is terminated for the string
        // comparison.
        char got[8] = {};
        ASSERT_EQ(::read(pair[1], got, sizeof got), 5);
        EXPECT_STREQ(got, "hello");
        // 4 MiB is far more than a socket buffer normally holds. As nobody reads the other end,
        // the writer gets stuck partway and has to run into its time limit.
        std::string big(1 << 22, 'x');
        try {
            writer.write(big.data(), 0, big.size());
            ADD_FAILURE() << "a peer that never reads must time out";
        } catch (Exception* e) {
            // Exceptions are thrown as pointers, so the handler has to take ownership or the
            // object leaks.
            ExceptionPtr owned(e);
            EXPECT_STREQ(owned->message(), "timeout");
        }
    }
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(PrintWriter, ABadDescriptorIsReported) {
    try {
        PrintWriter writer(-1);
        // Reached only if the constructor accepts the descriptor.
        ADD_FAILURE();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        EXPECT_EQ(owned->getMessage().indexOf("PrintWriter::PrintWriter: dup -1 "), -1);
        EXPECT_TRUE(owned->getMessage().startsWith("PrintWriter::PrintWriter: dup "));
    }
}
