#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "integration/BurnSupport.h"

// Writers shared among clients: the queue with its position hints, cancel
// while queued, the reservation time-out, and the medium rules that make a
// waiting job eject a disc.

using namespace burntest;

namespace {

void emptyDrives(const TestDaemon& daemon) {
    for (const std::string& disc : daemon.discs()) {
        vdrive({"autoload", disc, "off"});
        vdrive({"eject", disc});
    }
}

}  // namespace

// The first client's two copies hold both writers while they wait for
// media; a second client waits at rank 1 and gets the writer listing, a
// third cancels its wait; when media arrive the first job ends and the
// second client's job runs.
TEST(WriterQueue, SecondClientWaitsAtRankOneAndCancelWhileQueued) {
    TestDaemon daemon("maxCopies 5\n");
    emptyDrives(daemon);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection first(daemon.port());
    openSession(first);
    ASSERT_EQ(put(first, "a.txt", "first\n"), "OK file stored");
    ASSERT_EQ(first.final("setCopies 2"), "OK ");
    first.client().send("burnSession\n");
    std::vector<std::string> firstLines;
    ASSERT_TRUE(waitFor(first, "HINT writer reserved", firstLines)) << joined(firstLines);

    Connection second(daemon.port());
    openSession(second);
    ASSERT_EQ(put(second, "b.txt", "second\n"), "OK file stored");
    second.client().send("burnSession\n");
    std::vector<std::string> secondLines;
    ASSERT_TRUE(waitFor(second, "HINT rank 1", secondLines)) << joined(secondLines);
    std::string listing = second.client().readLine(60);
    EXPECT_EQ(listing.rfind("199 1 ", 0), 0u) << listing;
    EXPECT_NE(listing.find(" reserved"), std::string::npos) << listing;

    Connection third(daemon.port());
    openSession(third);
    ASSERT_EQ(put(third, "c.txt", "third\n"), "OK file stored");
    third.client().send("burnSession\n");
    std::vector<std::string> thirdLines;
    ASSERT_TRUE(waitFor(third, "HINT rank 2", thirdLines)) << joined(thirdLines);
    third.client().send("cancel\n");
    thirdLines = third.client().readUntilFinal(kJobLimit);
    EXPECT_EQ(thirdLines.back(), "ERR waiting for writer cancelled");

    for (const std::string& disc : daemon.discs()) {
        vdrive({"autoload", disc, "CD-R"});
        vdrive({"insert", disc, "CD-R"});
    }
    std::vector<std::string> rest = first.client().readUntilFinal(kJobLimit);
    EXPECT_EQ(rest.back(), "OK cdrecord success") << joined(rest);
    rest = second.client().readUntilFinal(kJobLimit);
    EXPECT_EQ(rest.back(), "OK cdrecord success") << joined(rest);
    EXPECT_TRUE(has(rest, "HINT writer reserved")) << joined(rest);
}

// No medium until the deadline: the tray is closed and the job ends.
TEST(WriterQueue, ReservationTimeoutClosesTheTray) {
    TestDaemon daemon("waitForCD 0\n");
    emptyDrives(daemon);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    openSession(c);
    ASSERT_EQ(put(c, "a.txt", "a\n"), "OK file stored");
    std::vector<std::string> lines = job(c, "burnSession");
    EXPECT_EQ(lines.back(), "ERR reservation timeout") << joined(lines);
    EXPECT_TRUE(hasPrefix(lines, "INFO The CD-writer No. 1 (")) << joined(lines);
    EXPECT_EQ(driveState(daemon.discs()[0], "tray"), "closed");
    EXPECT_NE(TempDir::readFile(daemon.path("log/sessions")).find("reservation_timeout"), std::string::npos);
}

// The rules for the disc in the writer: a refused disc is ejected and the
// job waits on until the client cancels (the tray is closed then).
TEST(WriterQueue, MediumRulesEjectRefusedDiscs) {
    struct Case {
        const char* settings;
        std::vector<std::string> options;
        const char* disc;  // what the writer holds: "blank" or "written"
        std::string expected;
    } cases[] = {
        {"writeProtection off\n", {"setRejectWithoutUserID"}, "written", "HINT not empty -> eject"},
        {"", {"setRejectWithoutUserID"}, "written", "904 no user ID -> eject"},
        {"", {"setMedium CD-RW"}, "blank", "901 CD-RW expected, CD-R found -> eject"},
        {"", {"setRejectEmptyCD"}, "blank", "902 medium is blank -> eject"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected);
        // without the eject after the job the tray stays as the cancelled
        // reservation left it
        TestDaemon daemon(std::string("ejectOnReservation off\nejectOnDone off\n") + k.settings);
        const std::string& writer = daemon.discs()[0];
        for (const std::string& disc : daemon.discs()) vdrive({"autoload", disc, "off"});
        vdrive({"eject", daemon.discs()[1]});
        TempDir images("images");
        if (std::string(k.disc) == "written") vdrive({"insert", writer, "CD-R", "image=" + sampleImage(images), "closed=no"});
        ASSERT_TRUE(daemon.start()) << daemon.log();
        Connection c(daemon.port());
        openSession(c);
        ASSERT_EQ(put(c, "a.txt", "a\n"), "OK file stored");
        for (const std::string& option : k.options) ASSERT_EQ(c.final(option), "OK ") << option;
        c.client().send("burnSession\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(waitFor(c, k.expected, lines)) << joined(lines);
        c.client().send("cancel\n");
        std::vector<std::string> rest = c.client().readUntilFinal(kJobLimit);
        EXPECT_EQ(rest.back(), "ERR reservation cancelled") << joined(rest);
        EXPECT_EQ(driveState(writer, "tray"), "closed");
    }
}
