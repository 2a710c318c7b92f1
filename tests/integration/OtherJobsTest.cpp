// SPDX-License-Identifier: GPL-2.0-or-later
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "integration/BurnSupport.h"

// The other disc jobs seen by a client: blanking a rewritable disc, reading
// a burned disc back into an image track, and an image streamed to the
// client; and a client that goes away in the middle of a job.

using namespace burntest;

namespace {

// Reads the numbered-701 stream of createImage: the image bytes, the 702
// lines and the final reply.
struct ImageStream {
    std::string bytes;
    std::vector<std::string> placeholders;
    std::vector<std::string> lines;
};

ImageStream readImageStream(Connection& c) {
    ImageStream s;
    for (;;) {
        std::string line = c.client().readLine(kJobLimit);
        s.lines.push_back(line);
        if (line.rfind("701 sector ", 0) == 0) {
            std::string sector = c.client().readBytes(2048, kJobLimit);
            if (sector.size() != 2048) return s;
            s.bytes += sector;
        } else if (line.rfind("702 ", 0) == 0) {
            s.placeholders.push_back(line.substr(4));
        } else if (line.rfind("OK ", 0) == 0 || line.rfind("ERR ", 0) == 0 || line[0] == '<') {
            return s;
        }
    }
}

std::string writeFile(const TempDir& dir, const std::string& name, const std::string& bytes) {
    dir.write(name, bytes);
    return dir / name;
}

// The one file of that name below the spool ("" when there is none).
std::string spoolFile(const TestDaemon& daemon, const std::string& name) {
    std::string found = runTool({"/usr/bin/find", daemon.path("spool"), "-name", name});
    return found.empty() ? "" : found.substr(0, found.find('\n'));
}

// Children of pid still running (the daemon's tools).
std::string childrenOf(pid_t pid) {
    return runTool({"/usr/bin/ps", "--ppid", std::to_string(pid), "-o", "pid=,comm="});
}

}  // namespace

TEST(OtherJobs, BlankFastOnARewritableDisc) {
    TestDaemon daemon("ejectOnReservation off\nejectOnDone off\n");
    const std::string& writer = daemon.discs()[0];
    vdrive({"autoload", writer, "off"});
    vdrive({"eject", daemon.discs()[1]});
    TempDir images("images");
    vdrive({"insert", writer, "CD-RW", "image=" + sampleImage(images), "closed=yes"});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    ASSERT_EQ(c.final("setProtocol 4"), "OK ");
    ASSERT_EQ(c.final("setMedium CD-RW"), "OK ");
    std::vector<std::string> lines = job(c, "blank fast");
    EXPECT_EQ(lines.back(), "OK cdrecord success") << joined(lines);
    EXPECT_TRUE(has(lines, "HINT cdrecord started")) << joined(lines);
    std::vector<double> p = percents(lines);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back(), 100.0);
    EXPECT_EQ(driveState(writer, "tracks"), "");
    EXPECT_EQ(driveState(writer, "closed"), "no");
}

// Each mode word chooses the recorder's blank type; without one the
// recorder only lists its types and the disc stays as it was.
TEST(OtherJobs, BlankWithEachModeWordAndWithNone) {
    TestDaemon daemon("ejectOnReservation off\nejectOnDone off\n");
    const std::string& writer = daemon.discs()[0];
    vdrive({"autoload", writer, "off"});
    vdrive({"eject", daemon.discs()[1]});
    TempDir images("images");
    std::string image = sampleImage(images);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    struct Case {
        const char* line;
        const char* recorderSays;  // "" for none
        bool blanked;
    };
    for (Case k :
         {Case{"blank all", "Blanking entire disk", true}, Case{"blank fast", "Blanking PMA, TOC, pregap", true},
          Case{"blank session", "Blanking last session", true}, Case{"blank", "", false}}) {
        SCOPED_TRACE(k.line);
        vdrive({"insert", writer, "CD-RW", "image=" + image, "closed=yes"});
        std::string written = driveState(writer, "tracks");
        ASSERT_NE(written, "");
        Connection c(daemon.port());
        ASSERT_EQ(c.final("setProtocol 4"), "OK ");
        ASSERT_EQ(c.final("setShowCdrecord"), "OK ");
        ASSERT_EQ(c.final("setMedium CD-RW"), "OK ");
        std::vector<std::string> lines = job(c, k.line);
        EXPECT_EQ(lines.back(), "OK cdrecord success") << joined(lines);
        std::string text = joined(lines);
        for (const char* said : {"Blanking entire disk", "Blanking PMA, TOC, pregap", "Blanking last session"})
            EXPECT_EQ(text.find(said) != std::string::npos, std::string(said) == k.recorderSays) << said << "\n"
                                                                                                 << text;
        EXPECT_EQ(driveState(writer, "tracks"), k.blanked ? "" : written);
    }
}

// An uploaded disc image is written as it is and verified; the sessions log
// has the image job's word.
TEST(OtherJobs, UploadedImageIsBurnedAndVerified) {
    TestDaemon daemon("");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir images("images");
    std::string image = TempDir::readFile(sampleImage(images));
    Connection c(daemon.port());
    openSession(c);
    ASSERT_EQ(putTrack(c, "image", image), "OK file stored");
    ASSERT_EQ(c.final("setVerify"), "OK ");
    std::vector<std::string> lines = job(c, "burnSession");
    ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines);
    EXPECT_TRUE(has(lines, "HINT verifying")) << joined(lines);
    EXPECT_FALSE(has(lines, "HINT making image")) << joined(lines);
    std::vector<std::string> discs = takenDiscs(daemon.discs()[0]);
    ASSERT_EQ(discs.size(), 1u);
    EXPECT_EQ(isoFile(discs[0], "/old.txt"), "already on the disc\n");
    EXPECT_NE(TempDir::readFile(daemon.path("log/sessions")).find(" I OK"), std::string::npos);
}

// A session without tracks is refused before any writer is reserved, and
// stays open.
TEST(OtherJobs, EmptySessionIsRefusedWithoutAWriter) {
    TestDaemon daemon("");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    openSession(c);
    std::vector<std::string> lines = job(c, "burnSession");
    EXPECT_EQ(lines, (std::vector<std::string>{"ERR empty session"}));
    for (const std::string& writer : daemon.discs()) {
        EXPECT_EQ(driveState(writer, "tray"), "closed");
        EXPECT_TRUE(takenDiscs(writer).empty());
    }
    EXPECT_EQ(put(c, "late.txt", "late\n"), "OK file stored");
}

// A disc burned by the server, read back into a session: the image track
// holds the disc's first session.
TEST(OtherJobs, ReadImageOfABurnedDisc) {
    TestDaemon daemon("importImageSupport on\nejectOnDone off\nejectOnReservation off\n");
    const std::string& writer = daemon.discs()[0];
    vdrive({"eject", daemon.discs()[1]});
    vdrive({"autoload", daemon.discs()[1], "off"});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    {
        Connection c(daemon.port());
        openSession(c);
        ASSERT_EQ(c.final("setRockRidge"), "OK ");
        ASSERT_EQ(put(c, "a.txt", "read me back\n"), "OK file stored");
        ASSERT_EQ(job(c, "burnSession").back(), "OK cdrecord success");
    }
    std::string tracks = driveState(writer, "tracks");
    ASSERT_EQ(tracks.rfind("1:data:0+", 0), 0u) << tracks;
    long blocks = std::stol(tracks.substr(9));

    Connection c(daemon.port());
    openSession(c, "readback");
    std::vector<std::string> lines = job(c, "readImage");
    ASSERT_EQ(lines.back(), "OK readcd success") << joined(lines) << daemon.log();
    std::string image = runTool({"/usr/bin/find", daemon.path("spool"), "-name", "track001.iso"});
    ASSERT_FALSE(image.empty()) << runTool({"/usr/bin/find", daemon.path("spool")});
    image.erase(image.find('\n'));
    std::string bytes = TempDir::readFile(image);
    std::string disc = TempDir::readFile(writer);
    ASSERT_GE(disc.size(), static_cast<size_t>(blocks) * 2048);
    // the session's ISO volume, as its primary volume descriptor sizes it
    size_t pvd = 16 * 2048;
    ASSERT_EQ(disc[pvd], 1);
    size_t volumeBlocks = 0;
    for (int i = 3; i >= 0; --i) volumeBlocks = volumeBlocks * 256 + static_cast<unsigned char>(disc[pvd + 80 + i]);
    EXPECT_LE(volumeBlocks, static_cast<size_t>(blocks));
    EXPECT_EQ(bytes.size(), volumeBlocks * 2048);
    EXPECT_TRUE(bytes == disc.substr(0, bytes.size())) << "the image track equals the first session";
    EXPECT_EQ(isoFile(image, "/a.txt"), "read me back\n");
}

// A reader that fails half way (the disc ends long before its volume
// descriptor says) fails readImage and leaves nothing of its image: the
// session holds no track to burn and counts none. The next readImage, in
// the session that holds a data track by then, reads the disc into track 2
// and leaves track 1 alone.
TEST(OtherJobs, FailedReadImageLeavesNoTrack) {
    TestDaemon daemon("importImageSupport on\nejectOnDone off\nejectOnReservation off\n");
    const std::string& writer = daemon.discs()[0];
    vdrive({"eject", daemon.discs()[1]});
    vdrive({"autoload", daemon.discs()[1], "off"});
    TempDir images("images");
    images.mkdir("big");
    images.write("big/big.bin", kLarge);
    std::string whole = images / "whole.iso";
    runTool({"/usr/bin/genisoimage", "-quiet", "-R", "-o", whole, images / "big"});
    std::string cut = TempDir::readFile(whole);
    ASSERT_GT(cut.size(), 1000u * 2048);
    cut.resize(300 * 2048);
    images.write("cut.iso", cut);
    vdrive({"eject", writer});
    vdrive({"insert", writer, "CD-R", "image=" + images / "cut.iso"});
    ASSERT_TRUE(daemon.start()) << daemon.log();

    Connection c(daemon.port());
    openSession(c, "readback");
    std::vector<std::string> lines = job(c, "readImage");
    ASSERT_EQ(lines.back(), "ERR readcd failed") << joined(lines) << daemon.log();
    EXPECT_EQ(runTool({"/usr/bin/find", daemon.path("spool"), "-name", "track*"}), "");
    EXPECT_EQ(job(c, "burnSession"), (std::vector<std::string>{"ERR empty session"}));

    vdrive({"eject", writer});
    vdrive({"insert", writer, "CD-R", "image=" + sampleImage(images)});
    ASSERT_EQ(put(c, "kept.txt", "kept\n"), "OK file stored");
    lines = job(c, "readImage");
    ASSERT_EQ(lines.back(), "OK readcd success") << joined(lines) << daemon.log();
    std::string image = spoolFile(daemon, "track002.iso");
    ASSERT_NE(image, "") << runTool({"/usr/bin/find", daemon.path("spool")});
    EXPECT_EQ(isoFile(image, "/old.txt"), "already on the disc\n");
    EXPECT_EQ(TempDir::readFile(spoolFile(daemon, "kept.txt")), "kept\n");
}

// createImage streams the image tool's image sector by sector; a
// placeholder's sectors are left to the client; the transfer limit ends
// the stream.
TEST(OtherJobs, CreateImageStreamsTheImage) {
    TempDir local("image");
    {
        TestDaemon daemon("");
        ASSERT_TRUE(daemon.start()) << daemon.log();
        Connection c(daemon.port());
        openSession(c);
        ASSERT_EQ(c.final("setRockRidge"), "OK ");
        ASSERT_EQ(put(c, "a.txt", "streamed\n"), "OK file stored");
        ASSERT_EQ(c.final("putDummy big.bin 100000 644 1000000000 client-file"), "OK dummy created");
        c.client().send("createImage\n");
        ImageStream s = readImageStream(c);
        ASSERT_EQ(s.lines.back(), "OK cdrecord success") << joined(s.lines);
        ASSERT_EQ(s.placeholders.size(), 1u) << joined(s.lines);
        EXPECT_EQ(s.placeholders[0], "100000 client-file");
        std::string image = writeFile(local, "out.iso", s.bytes);
        EXPECT_EQ(isoFile(image, "/a.txt"), "streamed\n");
        std::string files = isoFiles(image);
        EXPECT_NE(files.find("/big.bin"), std::string::npos) << files;
        // the 49 sectors of big.bin are not in the stream: the image is
        // shorter than its volume descriptor says by just those
        ASSERT_EQ(s.bytes.size() % 2048, 0u);
        ASSERT_GT(s.bytes.size(), 17u * 2048);
        size_t volumeBlocks = 0;
        for (int i = 3; i >= 0; --i)
            volumeBlocks = volumeBlocks * 256 + static_cast<unsigned char>(s.bytes[16 * 2048 + 80 + i]);
        EXPECT_EQ(volumeBlocks - s.bytes.size() / 2048, 49u);
    }
    TestDaemon daemon("transferLimitMB 0\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    openSession(c);
    ASSERT_EQ(put(c, "a.txt", "limited\n"), "OK file stored");
    c.client().send("createImage\n");
    ImageStream s = readImageStream(c);
    EXPECT_EQ(s.lines.back(),
              "ERR The transfer of image files is currently limited by the owner of the server to 0 MB!")
        << joined(s.lines);
    EXPECT_TRUE(s.bytes.empty());
}

// A client that goes away while its disc is being written: the job ends,
// the writer is free for the next client, and no tool is left running.
TEST(OtherJobs, ClientThatDisconnectsMidJob) {
    TestDaemon daemon("");
    for (const std::string& disc : daemon.discs()) vdrive({"set", disc, "slowWriteMs=100"});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    {
        Connection c(daemon.port());
        openSession(c);
        ASSERT_EQ(put(c, "a.txt", std::string(500000, 'a')), "OK file stored");
        c.client().send("burnSession\n");
        for (;;) {
            std::string line = c.client().readLine(kJobLimit);
            ASSERT_TRUE(line[0] != '<' && line.rfind("OK", 0) != 0 && line.rfind("ERR", 0) != 0) << line;
            if (line == "HINT cdrecord started") break;
        }
    }
    ASSERT_TRUE(daemontest::eventually(
        [&] { return TempDir::readFile(daemon.path("log/sessions")).find(" S ") != std::string::npos; }, kJobLimit))
        << daemon.log();
    ASSERT_TRUE(daemontest::eventually([&] { return childrenOf(daemon.pid()).empty(); }, 60))
        << childrenOf(daemon.pid());

    Connection next(daemon.port());
    openSession(next);
    ASSERT_EQ(put(next, "b.txt", "next\n"), "OK file stored");
    std::vector<std::string> lines = job(next, "burnSession");
    EXPECT_EQ(lines.back(), "OK cdrecord success") << joined(lines);
    EXPECT_FALSE(hasPrefix(lines, "HINT rank")) << "the writers were free";
    EXPECT_TRUE(childrenOf(daemon.pid()).empty());
}

// An offline burn answers once the writer is reserved (or at once with
// --reserveWriterOffline); the client may leave and the disc is burned.
TEST(OtherJobs, OfflineBurnGoesOnWithoutTheClient) {
    struct Case {
        const char* command;
        std::string answer;
    } cases[] = {
        {"burnSession offline", "OK burning offline"},
        {"burnSession --reserveWriterOffline", "OK reserving and burning offline"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        TestDaemon daemon("");
        ASSERT_TRUE(daemon.start()) << daemon.log();
        {
            Connection c(daemon.port());
            openSession(c);
            ASSERT_EQ(c.final("setRockRidge"), "OK ");
            ASSERT_EQ(put(c, "a.txt", "offline\n"), "OK file stored");
            EXPECT_EQ(job(c, k.command).back(), k.answer);
        }
        const std::string& writer = daemon.discs()[0];
        ASSERT_TRUE(daemontest::eventually([&] { return !takenDiscs(writer).empty(); }, kJobLimit)) << daemon.log();
        ASSERT_TRUE(daemontest::eventually(
            [&] { return TempDir::readFile(daemon.path("log/sessions")).find(" S OK") != std::string::npos; },
            kJobLimit));
        EXPECT_EQ(isoFile(takenDiscs(writer)[0], "/a.txt"), "offline\n");
    }
}
