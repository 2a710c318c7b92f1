// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "integration/BurnSupport.h"
#include "support/HttpAsk.h"

// Disc copies by a real daemon: the master in a virtual reader (No. 1, the
// copy source), the copies on virtual writers, made by the simulated
// disc-at-once tool, the recorder or the DVD writer tool; every copy is
// read back and compared with the master.

using namespace burntest;

namespace {

DriveLayout readerAnd(const std::string& writer) {
    DriveLayout layout;
    layout.writers = {writer};
    layout.reader = true;
    return layout;
}

// The copy the writer made last: taken out by the simulated operator, or
// still in its open tray.
std::string lastCopy(const std::string& writer) {
    std::vector<std::string> taken = takenDiscs(writer);
    return taken.empty() ? writer : taken.back();
}

// The size in bytes the sessions log gives the last job with word and
// result "OK" (-1 when there is none).
long long reportedBytes(const std::string& sessions, const std::string& word) {
    size_t at = sessions.rfind(" " + word + " OK");
    if (at == std::string::npos) return -1;
    size_t start = sessions.rfind(' ', at - 1);
    return std::stoll(sessions.substr(start + 1, at - start - 1));
}

const char* const kMasterLine = "INFO Please insert the master CD into the drive No. 1 (SPNDRK VIRTUAL DVD-ROM 1.00)!";

}  // namespace

// A data CD copied with the recorder and with the disc-at-once tool, each
// verified against the master; both drives are free again afterwards.
TEST(CopyJob, DataCdCopiedByEitherToolEqualsTheMaster) {
    for (const char* cdrdao : {"off", "on"}) {
        SCOPED_TRACE(std::string("cdrdao ") + cdrdao);
        TestDaemon daemon(onDrives(readerAnd("CD-R"), std::string("cdrdao ") + cdrdao + "\n"));
        TempDir images("images");
        daemon.drives().insertMaster({"CD-R", "image=" + sampleImage(images)});
        ASSERT_TRUE(daemon.start()) << daemon.log();
        Connection c(daemon.port());
        EXPECT_TRUE(has(c.greeting(), "HINT copySupport")) << joined(c.greeting());
        ASSERT_EQ(c.final("setProtocol 4"), "OK ");
        ASSERT_EQ(c.final("setVerify"), "OK ");
        std::vector<std::string> lines = job(c, "burnCopy");
        ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines) << daemon.log();
        EXPECT_TRUE(has(lines, kMasterLine)) << joined(lines);
        EXPECT_TRUE(hasPrefix(lines, "HINT Track 01: ")) << joined(lines);
        EXPECT_TRUE(has(lines, "HINT verifying")) << joined(lines);
        EXPECT_EQ(isoFile(lastCopy(daemon.discs()[0]), "/old.txt"), "already on the disc\n");
        std::string sessions = TempDir::readFile(daemon.path("log/sessions"));
        EXPECT_NE(sessions.find(" C OK"), std::string::npos) << sessions;
        EXPECT_NE(daemon.log().find(std::string(cdrdao) == "on" ? "cdrdao success" : "cdrecord success"),
                  std::string::npos);
        // the drives were released: a second copy runs
        EXPECT_EQ(job(c, "burnCopy").back(), "OK cdrecord success");
    }
}

// An audio CD copied with the disc-at-once tool is not verified: the
// verifier compares data only.
TEST(CopyJob, AudioCdCopyIsNotVerified) {
    TestDaemon daemon(onDrives(readerAnd("CD-R"), "cdrdao on\n"));
    TempDir audio("audio");
    std::string wav = audio / "one.wav";
    runTool({"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440"});
    const SimulatedDrives& drives = daemon.drives();
    drives.insertMaster({"from=" + drives.audioDisc("audio-master", {wav})});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    ASSERT_EQ(c.final("setProtocol 4"), "OK ");
    ASSERT_EQ(c.final("setVerify"), "OK ");
    std::vector<std::string> lines = job(c, "burnCopy");
    ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines) << daemon.log();
    EXPECT_FALSE(has(lines, "HINT verifying")) << joined(lines);
    std::string copy = lastCopy(drives.discs()[0]);
    EXPECT_EQ(driveState(copy, "tracks"), driveState(drives.reader(), "tracks"));
    EXPECT_NE(driveState(copy, "tracks").find("audio"), std::string::npos) << driveState(copy, "tracks");
}

// A DVD master goes onto a DVD with the DVD writer tool.
TEST(CopyJob, DvdCopyEqualsTheMaster) {
    TestDaemon daemon(onDrives(readerAnd("DVD+R"), ""));
    TempDir images("images");
    daemon.drives().insertMaster({"DVD-R", "image=" + sampleImage(images)});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    ASSERT_EQ(c.final("setProtocol 4"), "OK ");
    ASSERT_EQ(c.final("setMedium DVD+R"), "OK ");
    ASSERT_EQ(c.final("setVerify"), "OK ");
    std::vector<std::string> lines = job(c, "burnCopy");
    ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines) << daemon.log();
    EXPECT_TRUE(has(lines, "HINT growisofs started")) << joined(lines);
    EXPECT_TRUE(has(lines, "HINT verifying")) << joined(lines);
    EXPECT_EQ(isoFile(lastCopy(daemon.discs()[0]), "/old.txt"), "already on the disc\n");
    EXPECT_NE(TempDir::readFile(daemon.path("log/sessions")).find(" D OK"), std::string::npos);
}

// A master that cannot be read fails the copy and the job, with the tool's
// error; the job report says so, and both drives are released.
TEST(CopyJob, FailingCopyIsReportedAsAFailure) {
    for (const char* cdrdao : {"off", "on"}) {
        SCOPED_TRACE(std::string("cdrdao ") + cdrdao);
        TestDaemon daemon(onDrives(readerAnd("CD-R"), std::string("cdrdao ") + cdrdao + "\n"));
        TempDir images("images");
        const SimulatedDrives& drives = daemon.drives();
        drives.insertMaster({"CD-R", "image=" + sampleImage(images)});
        vdrive({"set", drives.reader(), "failRead=1"});
        ASSERT_TRUE(daemon.start()) << daemon.log();
        Connection c(daemon.port());
        ASSERT_EQ(c.final("setProtocol 4"), "OK ");
        std::vector<std::string> lines = job(c, "burnCopy");
        ASSERT_EQ(lines.back().compare(0, 4, "ERR "), 0) << joined(lines);
        EXPECT_NE(lines.back(), "ERR ");
        std::string sessions = TempDir::readFile(daemon.path("log/sessions"));
        EXPECT_EQ(sessions.find(" C OK"), std::string::npos) << sessions;
        EXPECT_NE(sessions.find(" C "), std::string::npos) << sessions;
        EXPECT_EQ(job(c, "burnCopy").back(), "OK cdrecord success") << "the drives were released";
    }
}

// A copy reports what its tool wrote, as a burn reports its image: in the
// sessions log and in the history of the status page.
TEST(CopyJob, CopyReportsTheBytesWritten) {
    struct Case {
        const char* writer;
        const char* config;
        const char* word;
    };
    for (const Case& k : {Case{"CD-R", "cdrdao off\n", "C"}, Case{"CD-R", "cdrdao on\n", "C"},
                          Case{"DVD+R", "", "D"}}) {
        SCOPED_TRACE(std::string(k.writer) + " " + k.config);
        TestDaemon daemon(onDrives(readerAnd(k.writer), k.config));
        TempDir images("images");
        std::string master = sampleImage(images);
        long long bytes = static_cast<long long>(TempDir::readFile(master).size());
        daemon.drives().insertMaster({k.writer[0] == 'D' ? "DVD-R" : "CD-R", "image=" + master});
        ASSERT_TRUE(daemon.start()) << daemon.log();
        Connection c(daemon.port());
        ASSERT_EQ(c.final("setProtocol 4"), "OK ");
        if (k.writer[0] == 'D') {
            ASSERT_EQ(c.final("setMedium DVD+R"), "OK ");
        }
        ASSERT_EQ(job(c, "burnCopy").back(), "OK cdrecord success") << daemon.log();
        std::string sessions = TempDir::readFile(daemon.path("log/sessions"));
        EXPECT_EQ(reportedBytes(sessions, k.word), bytes) << sessions;
        std::string status = httptest::bodyOf(httptest::get(daemon.port(), "/status.json"));
        EXPECT_NE(status.find("\"sizeKB\":" + std::to_string(bytes / 1024) + ","), std::string::npos) << status;
    }
}
