// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "protocol/JobReport.h"
#include "protocol/SessionLogLines.h"

namespace {

// 2004-03-07 09:05:01 in the time zone of the test.
time_t march7() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The number counts seconds in UTC, so the texts expected below hold only because TZ was set
    // and taken up by tzset first. The setting stays in force for the rest of the process.
    return 1078650301;
}

}  // namespace

TEST(SessionLogLines, TimeTexts) {
    EXPECT_EQ(SessionLogLines::timeStamp(march7()), "20040307 09:05:01");
    EXPECT_EQ(SessionLogLines::duration(0), "00:00:00");
    EXPECT_EQ(SessionLogLines::duration(3 * 3600 + 2 * 60 + 1), "03:02:01");
    // 25 * 3600 + 61 is 90061 seconds, one day plus 01:01:01, and the day is dropped.
    EXPECT_EQ(SessionLogLines::duration(25 * 3600 + 61), "01:01:01") << "hours wrap at 24";
    EXPECT_EQ(SessionLogLines::underscored("no disc in drive"), "no_disc_in_drive");
}

TEST(SessionLogLines, ConnectsLineColumns) {
    // The name is padded to 20 columns and the byte count is right-aligned in 10, with one blank
    // between fields; 3723 seconds are 1 h, 2 min and 3 s.
    EXPECT_EQ(SessionLogLines::connectsLine(march7(), "alice", 3723, 1234567),
              "20040307 09:05:01 alice                01:02:03    1234567\n");
    // A name of 26 characters is not cut: it pushes the later columns to the right and still ends
    // in one blank.
    EXPECT_EQ(SessionLogLines::connectsLine(march7(), "a-user-name-longer-than-20", 5, 0),
              "20040307 09:05:01 a-user-name-longer-than-20 00:00:05          0\n");
}

TEST(SessionLogLines, JobReportLines) {
    JobReport report;
    report.jobWord = "B";
    report.result = "write error on disc";
    report.writtenBytes = 123456789;
    report.writerNumber = 1;
    report.speed = 16;
    report.copies = 2;
    report.mediumType = "CD-R";
    report.mediumKind = "CD";
    report.sizeMB = 650;
    report.writeSeconds = 300;
    report.verifySeconds = 120;
    report.errorCode = 3;
    report.writerDescription = "PLEXTOR PX-716A";
    // With a null project pointer the line ends after the result. The blanks in the result become
    // "_" so that it stays one word.
    EXPECT_EQ(SessionLogLines::sessionsLine(march7(), "bob", 600, 3661, report, nullptr),
              "20040307 09:05:01 bob                  00:10:00 01:01:01 123456789 B write_error_on_disc\n");
    // The pointer stands for exactly four texts, each written as one word after the result.
    std::string project[4] = {"Sales dept", "Archive", "Q1 2004", "mail backup"};
    EXPECT_EQ(SessionLogLines::sessionsLine(march7(), "bob", 0, 0, report, project),
              "20040307 09:05:01 bob                  00:00:00 00:00:00 123456789 B write_error_on_disc "
              "Sales_dept Archive Q1_2004 mail_backup\n");
    EXPECT_EQ(SessionLogLines::cdInfosLine(report),
              "1      16    2           CD-R CD    650    300    120  3 PLEXTOR_PX-716A\n");
}

TEST(SessionLogLines, ToolLogNamesStayBelowTheLogDirectory) {
    // The number is padded to three digits, but a larger one such as 1234 keeps all its digits.
    EXPECT_EQ(SessionLogLines::toolLogName("/var/log/S", "carol", march7(), 1), "/var/log/S/carol/20040307090501.001");
    EXPECT_EQ(SessionLogLines::toolLogName("/l", "carol", march7(), 1234), "/l/carol/20040307090501.1234");
    // A slash becomes "_", so a name can never span two directories. A name that is empty, "." or
    // ".." as a whole gets a "_" in front, while dots inside a longer name stay.
    struct Case {
        const char* name;
        const char* component;
    } cases[] = {{"../../etc", ".._.._etc"}, {"..", "_.."}, {".", "_."}, {"", "_"}, {"a/b", "a_b"}, {"x.y", "x.y"}};
    for (const Case& c : cases) EXPECT_EQ(SessionLogLines::pathComponent(c.name), c.component) << c.name;
}

// Client text cannot forge a line: control characters become "_", in the
// sessions log (read back by words) blanks too; other bytes stay.
TEST(SessionLogLines, ClientTextStaysOnItsLineAndInItsWord) {
    // The four control characters after "alice" give four underscores, and the bytes from 0x80 up
    // must come through unchanged. The blank before "gr" tells the two logs apart: it stays in the
    // connects line and becomes "_" in the sessions line.
    const std::string forged = "eve\nalice\r\t\x7f\x1b[0m gr\xc3\xbc\xc3\x9f";
    EXPECT_EQ(SessionLogLines::connectsLine(march7(), forged, 5, 0),
              "20040307 09:05:01 eve_alice____[0m gr\xc3\xbc\xc3\x9f 00:00:05          0\n");
    JobReport report;
    report.jobWord = "S";
    report.result = "OK\nfake";
    // The empty third text gets no filler, so two blanks meet between "c_d" and "e_f".
    std::string project[4] = {"a\nb", "c d", "", "e\tf"};
    EXPECT_EQ(SessionLogLines::sessionsLine(march7(), forged, 0, 0, report, project),
              "20040307 09:05:01 eve_alice____[0m_gr\xc3\xbc\xc3\x9f 00:00:00 00:00:00 0 S OK_fake a_b c_d  e_f\n");
}
