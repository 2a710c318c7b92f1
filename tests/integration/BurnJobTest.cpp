// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "integration/BurnSupport.h"

// Data discs burned by clients of a real daemon on virtual writers, with
// the real image tool and the verifier, end to end: the progress a client
// sees, what the burned disc holds, the job report.

using namespace burntest;

namespace {

// The stage hints of a verified burn, in their order.
void expectVerifiedBurn(const std::vector<std::string>& lines) {
    expectStages(lines, {"HINT writer reserved", "HINT CD detected", "HINT making image", "HINT cdrecord started",
                         "HINT fixating", "HINT verifying"});
    EXPECT_FALSE(percents(lines).empty());
    expectProgressOnTheWay(lines);
    EXPECT_EQ(lines.back(), "OK cdrecord success") << joined(lines);
}

}  // namespace

// On the fly (the default) and with the image on the spool: the client sees
// every stage, the disc lists exactly the files uploaded, and the sessions
// log has the data disc's line.
TEST(BurnJob, DataDiscWithVerifyOnTheFlyAndFromTheSpool) {
    for (const char* onTheFly : {"on", "off"}) {
        SCOPED_TRACE(std::string("imageOnTheFly ") + onTheFly);
        // removeSessions empties the image file on the spool after a good job
        TestDaemon daemon(std::string("imageOnTheFly ") + onTheFly + "\nremoveSessions on\n");
        ASSERT_TRUE(daemon.start()) << daemon.log();
        Connection c(daemon.port());
        openSession(c);
        uploadSample(c);
        ASSERT_EQ(c.final("setVerify"), "OK ");
        std::vector<std::string> lines = job(c, "burnSession");
        expectVerifiedBurn(lines);
        // only an image file gets the tool's size line
        EXPECT_EQ(hasPrefix(lines, "HINT KByte "), std::string(onTheFly) == "off") << joined(lines);

        const std::string& writer = daemon.discs()[0];
        std::vector<std::string> discs = takenDiscs(writer);
        ASSERT_EQ(discs.size(), 1u) << daemon.log();
        expectSampleOn(discs[0]);
        std::string files = isoFiles(discs[0]);
        EXPECT_EQ(files.find("Spindrake.info"), std::string::npos) << files;

        std::string sessions = TempDir::readFile(daemon.path("log/sessions"));
        EXPECT_NE(sessions.find(" S OK"), std::string::npos) << sessions;
        bool fromSpool = std::string(onTheFly) == "off";
        std::string image = daemon.path("spool/cdimage0.iso");
        EXPECT_EQ(File::exists(image), fromSpool);
        if (fromSpool) {
            EXPECT_EQ(TempDir::readFile(image).size(), 0u) << "emptied after the job";
        }
    }
}

// A second session added with "multi" keeps the first one's files.
TEST(BurnJob, SecondSessionWithMultiListsBothSessions) {
    TestDaemon daemon("ejectOnDone off\nejectOnReservation off\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    const std::string& writer = daemon.discs()[0];
    {
        Connection c(daemon.port());
        openSession(c);
        uploadSample(c);
        EXPECT_EQ(job(c, "burnSession multi").back(), "OK cdrecord success");
    }
    Connection c(daemon.port());
    openSession(c);
    ASSERT_EQ(c.final("setRockRidge"), "OK ");
    ASSERT_EQ(put(c, "second.txt", "two\n"), "OK file stored");
    std::vector<std::string> lines = job(c, "burnSession multi");
    ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines);
    EXPECT_TRUE(hasPrefix(lines, "HINT msinfo 0 ")) << joined(lines);

    std::string tracks = driveState(writer, "tracks");
    ASSERT_NE(tracks.find("2:data:"), std::string::npos) << tracks;
    long start = std::stol(tracks.substr(tracks.find("2:data:") + 7));
    std::string files = isoFiles(writer, start);
    EXPECT_NE(files.find("/second.txt"), std::string::npos) << files;
    expectSampleOn(writer, start);
}

// Three copies on two writers: both writers write, three discs result, and
// a client of protocol level 6 sees the copies counted.
TEST(BurnJob, ThreeCopiesOnTwoWriters) {
    TestDaemon daemon("maxCopies 5\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    ASSERT_EQ(c.final("setProtocol 6"), "OK ");
    ASSERT_EQ(c.final("newSession"), "OK ");
    uploadSample(c);
    ASSERT_EQ(c.final("setCopies 3"), "OK ");
    std::vector<std::string> lines = job(c, "burnSession");
    ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines);
    std::string text = joined(lines);
    for (const char* copy : {"(copy 1)", "(copy 2)", "(copy 3)"})
        EXPECT_NE(text.find(std::string("101 cdrecord success ") + copy), std::string::npos) << copy << "\n" << text;
    size_t first = takenDiscs(daemon.discs()[0]).size();
    size_t second = takenDiscs(daemon.discs()[1]).size();
    EXPECT_GE(first, 1u);
    EXPECT_GE(second, 1u);
    EXPECT_EQ(first + second, 3u) << daemon.log();
    for (const std::string& writer : daemon.discs())
        for (const std::string& disc : takenDiscs(writer)) expectSampleOn(disc);
}

// A disc written under a write-protection key carries it as its user ID: a
// job with another key is told the ID (903) and refused (905); the owner of
// the key may add a session.
TEST(BurnJob, WriteProtectionKeyGuardsTheDisc) {
    TestDaemon daemon("ejectOnDone off\nejectOnReservation off\n");
    const std::string& writer = daemon.discs()[0];
    vdrive({"autoload", writer, "off"});
    vdrive({"autoload", daemon.discs()[1], "off"});
    vdrive({"eject", daemon.discs()[1]});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    {
        Connection c(daemon.port());
        openSession(c);
        uploadSample(c);
        ASSERT_EQ(c.final("setWriteProtection key1"), "OK ");
        ASSERT_EQ(job(c, "burnSession multi").back(), "OK cdrecord success");
    }
    {
        Connection c(daemon.port());
        openSession(c);
        ASSERT_EQ(put(c, "b.txt", "b\n"), "OK file stored");
        ASSERT_EQ(c.final("setAcceptKey other"), "OK ");
        c.client().send("burnSession multi\n");
        std::vector<std::string> lines;
        for (;;) {
            lines.push_back(c.client().readLine(kJobLimit));
            if (lines.back().rfind("905 ", 0) == 0 || lines.back()[0] == '<' || lines.back().rfind("OK", 0) == 0 ||
                lines.back().rfind("ERR", 0) == 0)
                break;
        }
        EXPECT_TRUE(has(lines, "903 key1")) << joined(lines);
        ASSERT_EQ(lines.back(), "905 invalid user ID \"key1\" -> eject") << joined(lines);
        c.client().send("cancel\n");
        EXPECT_EQ(c.client().readUntilFinal(kJobLimit).back(), "ERR reservation cancelled");
    }
    Connection c(daemon.port());
    openSession(c);
    ASSERT_EQ(put(c, "c.txt", "c\n"), "OK file stored");
    ASSERT_EQ(c.final("setAcceptKey key1"), "OK ");
    std::vector<std::string> lines = job(c, "burnSession multi");
    EXPECT_EQ(lines.back(), "OK cdrecord success") << joined(lines);
    EXPECT_NE(driveState(writer, "tracks").find("2:data:"), std::string::npos);
}
