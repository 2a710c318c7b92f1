// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "integration/BurnSupport.h"

// DVDs burned, blanked and refused by a real daemon on virtual DVD writers,
// with the real image tool inside the simulated DVD writer tool and the
// verifier; every written disc is read back with the image tool's lister.

using namespace burntest;

namespace {

DriveLayout dvdWriters(std::vector<std::string> types) {
    DriveLayout layout;
    layout.writers = std::move(types);
    return layout;
}

// The one disc the writer's operator took out.
std::string takenDisc(const std::string& writer) {
    std::vector<std::string> discs = takenDiscs(writer);
    EXPECT_EQ(discs.size(), 1u);
    return discs.empty() ? "" : discs.back();
}

}  // namespace

// Data DVDs with verification, a single-layer and a double-layer DVD+R
// (the medium type clients name "DVD+R DL"): the client sees the DVD
// writer's stages and progress and the disc's size (a double-layer disc's
// own, not a single-layer one's), the disc holds the files, the sessions
// log the DVD job.
TEST(DvdJob, DataDvdWithVerify) {
    struct Case {
        const char* disc;
        const char* medium;    // as the client names it
        const char* capacity;  // total and first free kilobytes
    } cases[] = {{"DVD+R", "DVD+R", "HINT capacity 4590208 4590208 "},
                 {"DVD+R_DL", "DVD+R%20DL", "HINT capacity 8347648 8347648 "}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.disc);
        TestDaemon daemon(onDrives(dvdWriters({k.disc}), ""));
        ASSERT_TRUE(daemon.start()) << daemon.log();
        Connection c(daemon.port());
        EXPECT_TRUE(has(c.greeting(), "HINT media DVD-R, DVD-RW, DVD+R, DVD+RW, DVD-RAM, DVD+R DL"))
            << joined(c.greeting());
        openSession(c);
        uploadSample(c);
        ASSERT_EQ(c.final(std::string("setMedium ") + k.medium), "OK ");
        ASSERT_EQ(c.final("setVerify"), "OK ");
        std::vector<std::string> lines = job(c, "burnSession");
        ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines) << daemon.log();
        expectStages(lines, {"HINT writer reserved", "HINT CD detected", "HINT growisofs started", "HINT fixating",
                             "HINT verifying"});
        expectProgressOnTheWay(lines);
        EXPECT_TRUE(hasPrefix(lines, k.capacity)) << joined(lines);
        expectSampleOn(takenDisc(daemon.discs()[0]));
        std::string sessions = TempDir::readFile(daemon.path("log/sessions"));
        EXPECT_NE(sessions.find(" D OK"), std::string::npos) << sessions;
    }
}

// A blank DVD-RW is formatted before it is written; an image track goes
// onto a DVD as it is.
TEST(DvdJob, BlankDvdRwIsFormattedFirstAndAnImageTrackIsWrittenAsItIs) {
    TestDaemon daemon(onDrives(dvdWriters({"DVD-RW"}), ""));
    ASSERT_TRUE(daemon.start()) << daemon.log();
    const std::string& writer = daemon.discs()[0];
    {
        Connection c(daemon.port());
        openSession(c);
        uploadSample(c);
        ASSERT_EQ(c.final("setMedium DVD-RW"), "OK ");
        std::vector<std::string> lines = job(c, "burnSession");
        ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines) << daemon.log();
        expectStages(lines, {"HINT dvd-format started", "HINT growisofs started"});
        expectSampleOn(takenDisc(writer));
    }
    TempDir images("images");
    std::string image = TempDir::readFile(sampleImage(images));
    Connection c(daemon.port());
    openSession(c);
    ASSERT_EQ(putTrack(c, "iso", image), "OK file stored");
    ASSERT_EQ(c.final("setMedium DVD-RW"), "OK ");
    ASSERT_EQ(c.final("setVerify"), "OK ");
    std::vector<std::string> lines = job(c, "burnSession");
    ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines) << daemon.log();
    EXPECT_TRUE(has(lines, "HINT verifying")) << joined(lines);
    std::vector<std::string> discs = takenDiscs(writer);
    ASSERT_EQ(discs.size(), 2u);
    EXPECT_EQ(isoFile(discs.back(), "/old.txt"), "already on the disc\n");
}

// A further session on a DVD+R is added with -M: the disc then shows the
// files of both sessions.
TEST(DvdJob, SecondSessionKeepsTheFirstOnesFiles) {
    TestDaemon daemon(onDrives(dvdWriters({"DVD+R"}), "ejectOnDone off\nejectOnReservation off\n"));
    ASSERT_TRUE(daemon.start()) << daemon.log();
    const std::string& writer = daemon.discs()[0];
    {
        Connection c(daemon.port());
        openSession(c);
        uploadSample(c);
        ASSERT_EQ(c.final("setMedium DVD+R"), "OK ");
        ASSERT_EQ(job(c, "burnSession multi").back(), "OK cdrecord success") << daemon.log();
    }
    Connection c(daemon.port());
    openSession(c);
    ASSERT_EQ(c.final("setRockRidge"), "OK ");
    ASSERT_EQ(put(c, "second.txt", "two\n"), "OK file stored");
    ASSERT_EQ(c.final("setMedium DVD+R"), "OK ");
    ASSERT_EQ(c.final("setVerify"), "OK ");
    std::vector<std::string> lines = job(c, "burnSession multi");
    ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines) << daemon.log();
    EXPECT_NE(daemon.log().find(" MB already in use"), std::string::npos) << daemon.log();

    std::string tracks = driveState(writer, "tracks");
    ASSERT_NE(tracks.find("2:data:"), std::string::npos) << tracks;
    long start = std::stol(tracks.substr(tracks.find("2:data:") + 7));
    EXPECT_EQ(isoFile(writer, "/second.txt", start), "two\n");
    expectSampleOn(writer, start);
}

// A volume ID and a boot image name that begin with "-" reach the DVD
// writer tool (which reads some of the image tool's options itself) and the
// image tool as values, never as options of their own: "-Z/..." is no
// second write target, and the disc carries the texts.
TEST(DvdJob, ClientTextsBeginningWithADashAreValuesNotOptions) {
    TestDaemon daemon(onDrives(dvdWriters({"DVD+R"}), ""));
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    openSession(c);
    uploadSample(c);
    ASSERT_EQ(put(c, "-M/boot.img", std::string(4096, 'b')), "OK file stored");
    ASSERT_EQ(c.final("setVolumeID -Z/tmp/evil"), "OK ");
    ASSERT_EQ(c.final("setBootImage -M/boot.img"), "OK ");
    ASSERT_EQ(c.final("setMedium DVD+R"), "OK ");
    std::vector<std::string> lines = job(c, "burnSession");
    ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines) << daemon.log();
    std::string disc = takenDisc(daemon.discs()[0]);
    std::string facts = runTool({"/usr/bin/isoinfo", "-d", "-i", disc});
    EXPECT_NE(facts.find("Volume id: -Z/tmp/evil\n"), std::string::npos) << facts;
    EXPECT_NE(facts.find("El Torito"), std::string::npos) << facts;
    expectSampleOn(disc);
}

// Blanking a rewritable DVD: fast writes an empty file system, all zeros.
TEST(DvdJob, BlankFastAndAll) {
    TestDaemon daemon(onDrives(dvdWriters({"DVD+RW"}), "ejectOnDone off\nejectOnReservation off\n"));
    TempDir images("images");
    const std::string& writer = daemon.discs()[0];
    for (const char* mode : {"fast", "all"}) {
        SCOPED_TRACE(mode);
        vdrive({"insert", writer, "DVD+RW", "image=" + sampleImage(images)});
        if (std::string(mode) == "fast") {
            ASSERT_TRUE(daemon.start()) << daemon.log();
        }
        Connection c(daemon.port());
        ASSERT_EQ(c.final("setProtocol 4"), "OK ");
        ASSERT_EQ(c.final("setMedium DVD+RW"), "OK ");
        std::vector<std::string> lines = job(c, std::string("blank ") + mode);
        ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines) << daemon.log();
        EXPECT_TRUE(has(lines, "HINT growisofs started")) << joined(lines);
        EXPECT_EQ(isoFiles(writer).find("/old.txt"), std::string::npos) << isoFiles(writer);
    }
}

// Media the writers cannot write are refused by setMedium; a disc of
// another type than asked for, and a disc without user ID when the job
// rejects those, are refused while the job waits.
TEST(DvdJob, MediumRefusalsByType) {
    TestDaemon daemon(onDrives(dvdWriters({"DVD-R"}), "ejectOnReservation off\nejectOnDone off\n"));
    TempDir images("images");
    const std::string& writer = daemon.discs()[0];
    ASSERT_TRUE(daemon.start()) << daemon.log();
    {
        Connection c(daemon.port());
        openSession(c);
        EXPECT_EQ(c.final("setMedium DVD+R%20DL"), "OK ");
        EXPECT_EQ(c.final("setMedium HD-DVD"), "ERR No HD-DVD writer available!");
        ASSERT_EQ(put(c, "a.txt", kSmall), "OK file stored");
        ASSERT_EQ(c.final("setMedium DVD+R"), "OK ");
        c.client().send("burnSession\n");
        std::vector<std::string> lines;
        EXPECT_TRUE(waitFor(c, "901 DVD+R expected, DVD-R found -> eject", lines)) << joined(lines);
        c.client().send("cancel\n");
        EXPECT_EQ(c.client().readUntilFinal(120).back(), "ERR reservation cancelled");
    }
    vdrive({"autoload", writer, "off"});
    vdrive({"insert", writer, "DVD-R", "image=" + sampleImage(images), "closed=no"});
    {
        TestDaemon off(onDrives(dvdWriters({"DVD-R"}), "DVDSupport off\n"));
        ASSERT_TRUE(off.start()) << off.log();
        Connection c(off.port());
        EXPECT_FALSE(hasPrefix(c.greeting(), "HINT media ")) << joined(c.greeting());
        EXPECT_EQ(c.final("setMedium DVD-R"), "ERR DVD-R support disabled!");
        EXPECT_EQ(c.final("setMedium CD-RW"), "OK ");
    }
    Connection c(daemon.port());
    openSession(c);
    ASSERT_EQ(put(c, "a.txt", kSmall), "OK file stored");
    ASSERT_EQ(c.final("setMedium DVD-R"), "OK ");
    ASSERT_EQ(c.final("setRejectWithoutUserID"), "OK ");
    c.client().send("burnSession\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(waitFor(c, "904 no user ID -> eject", lines)) << joined(lines);
    c.client().send("cancel\n");
    EXPECT_EQ(c.client().readUntilFinal(120).back(), "ERR reservation cancelled");
}

// Two copies on two DVD writers whose discs are of other types than the
// job asked for (a DVD-R and a DVD-RW): both writers ask (901). The answer
// for the DVD-RW writer changes that writer's options only: the other
// writer still asks for the job's medium, until the client answers it too.
// Both discs are written; the daemon runs clean under the thread sanitizer.
TEST(DvdJob, TwoWritersAskAndEachAnswerIsForItsWriterOnly) {
    TestDaemon daemon(onDrives(dvdWriters({"DVD-R", "DVD-RW"}), "maxCopies 2\n"));
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    ASSERT_EQ(c.greeting().back(), "OK connected");
    ASSERT_EQ(c.final("setProtocol 6"), "OK ");
    ASSERT_EQ(c.final("newSession"), "OK ");
    uploadSample(c);
    ASSERT_EQ(c.final("setMedium DVD+R"), "OK ");
    ASSERT_EQ(c.final("setCopies 2"), "OK ");
    c.client().send("burnSession\n");
    // Lines up to one that holds text; the writer mark ("W1") it starts with.
    std::vector<std::string> seen;
    auto writerAsking = [&](const std::string& text) {
        for (;;) {
            std::string line = c.client().readLine(kJobLimit);
            seen.push_back(line);
            if (line.rfind("OK ", 0) == 0 || line.rfind("ERR ", 0) == 0 || line[0] == '<') return std::string();
            if (line.find(text) != std::string::npos && line.compare(0, 1, "W") == 0)
                return line.substr(0, line.find(' '));
        }
    };
    std::string rw = writerAsking("901 DVD+R expected, DVD-RW found -> eject");
    ASSERT_FALSE(rw.empty()) << joined(seen);
    c.client().send(rw + " setAcceptMedium\n");
    // once that writer writes, the DVD-R writer asks again (its tray
    // opened, a new disc came), still for the job's medium and not for the
    // DVD-RW the other writer accepted
    ASSERT_EQ(writerAsking(rw + " HINT growisofs started"), rw) << joined(seen);
    std::string r;
    while (r.empty() || r == rw) {
        r = writerAsking(" 901 ");
        ASSERT_FALSE(r.empty()) << joined(seen);
    }
    EXPECT_EQ(seen.back(), r + " 901 DVD+R expected, DVD-R found -> eject") << joined(seen);
    c.client().send(r + " setAcceptMedium\n");
    std::vector<std::string> lines;
    for (;;) {
        lines.push_back(c.client().readLine(kJobLimit));
        const std::string& line = lines.back();
        if (line == "OK cdrecord success" || line.rfind("ERR ", 0) == 0 || line[0] == '<') break;
    }
    ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(seen) << joined(lines) << daemon.log();
    for (const std::string& writer : daemon.discs()) {
        std::vector<std::string> discs = takenDiscs(writer);
        ASSERT_FALSE(discs.empty()) << writer;
        expectSampleOn(discs.back());
    }
}
