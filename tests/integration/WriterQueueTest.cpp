// SPDX-License-Identifier: GPL-2.0-or-later
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "integration/BurnSupport.h"
#include "support/HttpAsk.h"
#include "support/TextCount.h"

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

// A daemon whose two writers are both held by a first client's job of two
// copies, waiting for media.
struct HeldWriters {
    TestDaemon daemon{"maxCopies 5\n"};
    std::unique_ptr<Connection> first;

    void start() {
        emptyDrives(daemon);
        ASSERT_TRUE(daemon.start()) << daemon.log();
        first = std::make_unique<Connection>(daemon.port());
        openSession(*first);
        ASSERT_EQ(put(*first, "a.txt", "first\n"), "OK file stored");
        ASSERT_EQ(first->final("setCopies 2"), "OK ");
        first->client().send("burnSession\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(waitFor(*first, "HINT writer reserved", lines)) << joined(lines);
    }
    // Another client's job of one file (Rock Ridge names), queued until the
    // hint "HINT rank N".
    void queue(Connection& c, const std::string& file, int rank) {
        openSession(c);
        ASSERT_EQ(c.final("setRockRidge"), "OK ");
        ASSERT_EQ(put(c, file, "queued\n"), "OK file stored");
        c.client().send("burnSession\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(waitFor(c, "HINT rank " + std::to_string(rank), lines)) << joined(lines);
    }
};

// Media arrive in every writer.
void insertMedia(const TestDaemon& daemon) {
    for (const std::string& disc : daemon.discs()) {
        vdrive({"autoload", disc, "CD-R"});
        vdrive({"insert", disc, "CD-R"});
    }
}

}  // namespace

// The first client's two copies hold both writers while they wait for
// media; a second client waits at rank 1 and gets the writer listing, a
// third cancels its wait; when media arrive the first job ends and the
// second client's job runs.
TEST(WriterQueue, SecondClientWaitsAtRankOneAndCancelWhileQueued) {
    HeldWriters held;
    held.start();
    if (HasFatalFailure()) return;
    TestDaemon& daemon = held.daemon;
    Connection& first = *held.first;

    Connection second(daemon.port());
    held.queue(second, "b.txt", 1);
    if (HasFatalFailure()) return;
    std::string listing = second.client().readLine(60);
    EXPECT_EQ(listing.rfind("199 1 ", 0), 0u) << listing;
    EXPECT_NE(listing.find(" reserved"), std::string::npos) << listing;

    Connection third(daemon.port());
    held.queue(third, "c.txt", 2);
    if (HasFatalFailure()) return;
    third.client().send("cancel\n");
    std::vector<std::string> thirdLines = third.client().readUntilFinal(kJobLimit);
    EXPECT_EQ(thirdLines.back(), "ERR waiting for writer cancelled");

    insertMedia(daemon);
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
        if (std::string(k.disc) == "written")
            vdrive({"insert", writer, "CD-R", "image=" + sampleImage(images), "closed=no"});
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

// A job that fails leaves its session open: after a cancelled wait for a
// writer the same session is burned with a second burnSession.
TEST(WriterQueue, ACancelledWaitLeavesTheSessionForARetry) {
    HeldWriters held;
    held.start();
    if (HasFatalFailure()) return;
    TestDaemon& daemon = held.daemon;
    Connection& first = *held.first;

    Connection second(daemon.port());
    held.queue(second, "retry.txt", 1);
    if (HasFatalFailure()) return;
    second.client().send("cancel\n");
    EXPECT_EQ(second.client().readUntilFinal(kJobLimit).back(), "ERR waiting for writer cancelled");

    insertMedia(daemon);
    std::vector<std::string> rest = first.client().readUntilFinal(kJobLimit);
    ASSERT_EQ(rest.back(), "OK cdrecord success") << joined(rest);
    rest = job(second, "burnSession");
    ASSERT_EQ(rest.back(), "OK cdrecord success") << joined(rest);
    int withRetry = 0;
    for (const std::string& writer : daemon.discs())
        for (const std::string& disc : takenDiscs(writer))
            if (isoFiles(disc).find("/retry.txt") != std::string::npos) ++withRetry;
    EXPECT_EQ(withRetry, 1);
    // the good job closed the session
    EXPECT_EQ(put(second, "more.txt", "x"), "ERR no open session");
}

// The status pages are read over and over while clients that hold both
// writers go away: every page is answered, a holder is shown while its
// job waits for media and none once the writers are free again, and the
// daemon serves the next client.
TEST(WriterQueue, StatusReadWhileHoldersEndShowsNoneAfterTheRelease) {
    HeldWriters held;
    held.start();
    if (HasFatalFailure()) return;
    TestDaemon& daemon = held.daemon;
    std::atomic<bool> stop{false};
    std::atomic<int> pages{0};
    std::string refusal;  // the first answer that was not a page
    std::thread reader([&] {
        while (!stop) {
            for (const char* uri : {"/status.json", "/metrics"}) {
                std::string answer = httptest::get(daemon.port(), uri);
                if (answer.rfind("HTTP/1.0 200", 0) == 0)
                    ++pages;
                else if (refusal.empty())
                    refusal = answer.empty() ? "<nothing>" : answer.substr(0, 200);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const int kRounds = 3;
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        if (round > 0) {
            held.first = std::make_unique<Connection>(daemon.port());
            openSession(*held.first);
            ASSERT_EQ(put(*held.first, "a.txt", "again\n"), "OK file stored");
            ASSERT_EQ(held.first->final("setCopies 2"), "OK ");
            held.first->client().send("burnSession\n");
            std::vector<std::string> lines;
            EXPECT_TRUE(waitFor(*held.first, "HINT writer reserved", lines)) << joined(lines);
        }
        EXPECT_TRUE(daemontest::eventually([&] {
            return httptest::bodyOf(httptest::get(daemon.port(), "/status.json")).find("\"owner\":\"") !=
                   std::string::npos;
        }, 60)) << "a holder while the job waits";
        held.first.reset();  // the client goes; its job ends at its next look at the client
        EXPECT_TRUE(daemontest::eventually([&] {
            std::string json = httptest::bodyOf(httptest::get(daemon.port(), "/status.json"));
            return json.find("\"owner\":\"") == std::string::npos && count(json, "\"stateCode\":0,") == 2;
        }, 120)) << "no holder once the writers are free";
    }
    stop = true;
    reader.join();
    EXPECT_GT(pages.load(), 0);
    EXPECT_EQ(refusal, "");
    Connection next(daemon.port());
    EXPECT_EQ(next.greeting().back(), "OK connected") << daemon.log();
}
