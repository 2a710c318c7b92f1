// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/Config.h"
#include "config/ConfigTestSupport.h"
#include "core/Exception.h"
#include "engine/steps/DiscVerifier.h"
#include "engine/EngineTestSupport.h"
#include "engine/steps/MediumInfo.h"
#include "engine/commands/ServerPro.h"
#include "engine/writers/WriterTable.h"
#include "spool/Session.h"
#include "support/Child.h"
#include "support/HungToolWatch.h"
#include "support/LogCapture.h"
#include "support/SimulatedDrives.h"
#include "support/TextCount.h"
#include "support/ThrownMessage.h"

using configtest::ConfigRoot;
using configtest::writeFile;

namespace {

// ---------------------------------------------------------------- facts

TEST(DiscVerifierFacts, VerifyPercentOfTheWrittenSize) {
    // The written size is current minus remaining blocks: 359849 - 59849 = 300000 blocks of 2048
    // bytes are about 585.9 MB, so 300 MB verified gives 51 and 586 MB gives 100. With no positive
    // written size the megabytes come back unchanged as the result. A 2352-byte sector counts as
    // four units of 512 bytes, that is 2048 bytes, so it gives 51 as well; the full 2352 bytes
    // would give 44.
    struct Case {
        const char* name;
        int blocksCurrent, blocksRemaining, sectorSize, mb, percent;
    } cases[] = {
        {"300,000 blocks of 2,048 bytes written", 359849, 59849, 2048, 300, 51},
        {"the whole image verified", 359849, 59849, 2048, 586, 100},
        {"nothing verified yet", 359849, 59849, 2048, 0, 0},
        {"nothing known", 0, 0, 2048, 300, 300},
        {"nothing written", 1000, 1000, 2048, 300, 300},
        {"remaining above current", 1000, 2000, 2048, 50, 50},
        {"2,352-byte sectors count in whole 512-byte units", 400000, 100000, 2352, 300, 51},
    };
    for (const Case& c : cases) {
        MediumInfo medium;
        medium.blocksCurrent = c.blocksCurrent;
        medium.blocksRemaining = c.blocksRemaining;
        medium.sectorSize = c.sectorSize;
        EXPECT_EQ(DiscVerifier::verifyPercent(c.mb, medium), c.percent) << c.name;
    }
}

// Builds a 2048-byte ISO 9660 volume descriptor with just the fields these cases need; the rest
// stays zero. An identifier shorter than 32 characters is therefore followed by zero bytes, not
// blanks, and a longer one is cut to its 32-byte field at offset 40.
std::vector<unsigned char> descriptor(unsigned type, unsigned blocks, unsigned blockSize, const std::string& id) {
    std::vector<unsigned char> sector(2048, 0);
    sector[0] = static_cast<unsigned char>(type);
    std::memcpy(&sector[1], "CD001", 5);
    std::memcpy(&sector[40], id.data(), id.size() < 32 ? id.size() : 32);
    // The block count is stored in both byte orders, the little-endian copy at offsets 80 to 83.
    // 300000 is 0x000493E0, so these bytes are E0 93 04 00 and the big-endian ones at 84 to 87 are
    // 00 04 93 E0.
    for (int i = 0; i < 4; ++i) sector[80 + i] = static_cast<unsigned char>(blocks >> (8 * i));
    for (int i = 0; i < 4; ++i) sector[87 - i] = static_cast<unsigned char>(blocks >> (8 * i));  // big-endian copy
    // The block size gets its little-endian half alone; 2048 is 0x0800, so offset 128 holds 0 and
    // offset 129 holds 8.
    sector[128] = static_cast<unsigned char>(blockSize);
    sector[129] = static_cast<unsigned char>(blockSize >> 8);
    return sector;
}

TEST(DiscVerifierFacts, PrimaryVolumeDescriptor) {
    // The byte size is blocks times block size, as in 175 * 2048 = 358400. The largest values
    // multiply to 2^48 - 2^32 - 2^16 + 1, of which the low 43 bits are 8791797989377. Type 1 with
    // the CD001 mark is accepted; types 0 and 2 and a sector of zeros are not.
    struct Case {
        const char* name;
        std::vector<unsigned char> sector;
        bool found;
        long long bytes;
        std::string id;
    } cases[] = {
        {"300,000 blocks of 2,048 bytes", descriptor(1, 300000, 2048, "BACKUP_2024"), true, 614400000LL, "BACKUP_2024"},
        {"the identifier keeps its blanks", descriptor(1, 175, 2048, "MYVOL    "), true, 358400, "MYVOL    "},
        {"an identifier of all 32 characters", descriptor(1, 1, 2048, std::string(32, 'A')), true, 2048,
         std::string(32, 'A')},
        {"the size is kept to 43 bits", descriptor(1, 0xFFFFFFFFu, 0xFFFF, "X"), true, 8791797989377LL, "X"},
        {"a boot record", descriptor(0, 300000, 2048, "BOOT"), false, 0, ""},
        {"a supplementary descriptor", descriptor(2, 300000, 2048, "JOLIET"), false, 0, ""},
        {"the system area", std::vector<unsigned char>(2048, 0), false, 0, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh volume, so a refused sector must leave the size at 0 and
        // the identifier empty.
        DiscVerifier::Volume volume;
        EXPECT_EQ(DiscVerifier::primaryVolume(c.sector.data(), volume), c.found) << c.name;
        EXPECT_EQ(volume.bytes, c.bytes) << c.name;
        EXPECT_EQ(volume.id, c.id) << c.name;
    }
}

// ---------------------------------------------------------------- operations

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The names come in the order readdir gives them, without the two dot entries. A directory that
// cannot be opened gives an empty list, just as an empty one does.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (struct dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        }
        ::closedir(d);
    }
    return names;
}

// Writer 1 of a simulation configuration held by the test's thread, a
// command connection over a socket pair with a session of its own, and an
// image made by the real image tool.
class DiscVerifierTest : public ::testing::Test {
protected:
    DiscVerifierTest() {
        std::string simulation = root.simulate();
        ::mkdir((root.dir / "tmp").c_str(), 0700);
        // Temporary files go below the test's own root, where the two-sector read test can find
        // their path in the log and check that nothing stays behind.
        root.env.set("TMPDIR", root.dir / "tmp");
        writeFile(root.configFile(), simulation + "reservedMBytes 0\nlogLevel 5\n");
        config = Config::load(root.configFile());
        config->reload();
        disc = root.dir / "drives/writer1.disc";
        SimulatedDrives::vdrive({"autoload", disc, "off"});
        image = makeImage("image.iso", "hello\n");

        // The capture starts after the image is made and before the server exists, so it covers
        // the server's whole life.
        log = std::make_unique<LogCapture>(5);
        served.emplace(*config);
    }

    // An image of one file a.txt with the given content.
    std::string makeImage(const std::string& name, const std::string& content) {
        // The source directory stands beside the image, image.iso.src for image.iso, so that
        // images of different names do not share files.
        std::string dir = root.dir / (name + ".src");
        ::mkdir(dir.c_str(), 0700);
        writeFile(dir + "/a.txt", content);
        std::string path = root.dir / name;
        // MYVOL is the volume identifier the size pass is later expected to log.
        Child tool({"/usr/bin/genisoimage", "-quiet", "-V", "MYVOL", "-o", path, dir});
        // The output is read to its end before the wait, because a tool blocked on a full pipe
        // would never exit.
        tool.readAll();
        EXPECT_EQ(tool.wait(), 0) << "the image tool";
        return path;
    }
    // The constructor leaves this call to the tests, since some need an empty drive or replace the
    // verifier by a script that never looks at the disc.
    void insertImage() { SimulatedDrives::vdrive({"insert", disc, "CD-R", "image=" + image, "closed=yes"}); }
    void set(const char* item, const std::string& value) {
        config->setConfiguredValue(config->findItem(item), value.c_str());
        config->activateAll();
    }
    // The verifier replaced by a script that records its arguments.
    void scriptedVerifier(const std::string& body) {
        std::string path = root.dir / "verifier.sh";
        // Each run overwrites verifier.args with its arguments joined by blanks, so the file shows
        // the latest run and its absence shows that no run took place. The body comes last and
        // decides the output and the exit status.
        writeFile(path, "#!/bin/sh\necho \"$@\" >" + root.dir / "verifier.args" + "\n" + body);
        ::chmod(path.c_str(), 0755);
        set("verifySimulationPath", path);
    }
    ServerPro& server() const { return served->server(); }
    // The session is asked of the server at each call, so a test that opens another one goes on
    // with the new session.
    Session& session() { return *server().session(); }
    std::string received() { return served->received(); }
    // A verification of the session's tracks as a job takes them.
    std::string verifyError() {
        // The track list is taken from the session at each call, so a test must have added its
        // tracks before. The result is the message of the exception verify() throws, or "<no
        // exception>".
        std::vector<std::string> tracks;
        for (const File* t = session().firstTrack(); t != nullptr; t = session().nextTrack())
            tracks.push_back(t->str());
        server().job().setTracks(tracks);
        return thrownMessage([&] { DiscVerifier(server()).verify(); });
    }

    // Members are destroyed in reverse order, so the root, declared first, outlives the server and
    // the log capture that work below it.
    ConfigRoot root;
    Config* config = nullptr;
    std::string disc;
    std::string image;
    std::unique_ptr<LogCapture> log;
    // Optional because the server needs the configuration, which is not loaded until the
    // constructor's body runs.
    std::optional<enginetest::ServerWithSession> served;
};

// Reading takes two calls: with a count of 0 run_readcd returns the disc's size in sectors, and
// with that count it reads the sectors into the current track and returns 0.
TEST_F(DiscVerifierTest, ReadsTheImageSizeThenTheSectorsIntoTheTrack) {
    ASSERT_EQ(config->errorState(), 0) << config->errorMessage();
    insertImage();
    std::string bytes = TempDir::readFile(image);
    int blocks = static_cast<int>(bytes.size() / 2048);
    session().newTrack("iso", true);

    EXPECT_EQ(DiscVerifier(server()).run_readcd(0, 0), blocks);
    // One sector of 2048 bytes is 2 KB, hence twice the block count.
    EXPECT_TRUE(contains(log->text(), "size = " + std::to_string(blocks * 2) + " KB")) << log->text();
    EXPECT_TRUE(contains(log->text(), "volume ID = MYVOL")) << log->text();
    EXPECT_EQ(received(), "") << "the first pass stores and reports nothing";
    EXPECT_EQ(TempDir::readFile(session().currentTrack()->str()), "");

    EXPECT_EQ(DiscVerifier(server()).run_readcd(0, blocks), 0);
    // Compared inside EXPECT_TRUE, so that a failure does not print the whole binary image.
    EXPECT_TRUE(TempDir::readFile(session().currentTrack()->str()) == bytes) << "the track holds the disc's sectors";
    EXPECT_EQ(session().size(), static_cast<int64_t>(bytes.size()));
    std::string hints = received();
    EXPECT_EQ(count(hints, "HINT percentDone "), static_cast<size_t>(blocks));
    // The searched line is 28 characters long, newline included, so this position means that 100
    // percent is the very last hint.
    EXPECT_EQ(hints.rfind("HINT percentDone 100.000000\n"), hints.size() - 28) << hints;
}

TEST_F(DiscVerifierTest, ASizeBeyondTheSessionLimitFailsTheRead) {
    insertImage();
    // a session of 1 MB at the most, full but for less than the ten sectors
    set("maxMBytesPerSession", "1");
    session().newTrack("iso", true);
    // This leaves 4096 bytes, room for two sectors of 2048, while the read below asks for ten, or
    // 20480 bytes.
    std::string held(1048576 - 4096, 'x');
    session().appendTrackData(held.data(), held.size());
    EXPECT_EQ(thrownMessage([&] { DiscVerifier(server()).run_readcd(0, 10); }), "session to big");
}

// All three forms fail alike on an empty drive: the two-sector read, the size pass and the data
// pass.
TEST_F(DiscVerifierTest, NoMediumMeansReadcdFailed) {
    SimulatedDrives::vdrive({"eject", disc});
    session().newTrack("iso", true);
    EXPECT_EQ(thrownMessage([&] { DiscVerifier(server()).run_readcd(); }), "readcd failed");
    EXPECT_EQ(thrownMessage([&] { DiscVerifier(server()).run_readcd(0, 0); }), "readcd failed");
    EXPECT_EQ(thrownMessage([&] { DiscVerifier(server()).run_readcd(0, 5); }), "readcd failed");
}

TEST_F(DiscVerifierTest, TheTwoSectorReadWritesIntoAPrivateDirectoryAndRemovesIt) {
    insertImage();
    EXPECT_EQ(thrownMessage([&] { DiscVerifier(server()).run_readcd(); }), "<no exception>");
    std::string text = log->text();
    EXPECT_TRUE(contains(text, "\"sectors=0-1\"")) << text;
    std::string target = "\"f=" + root.dir / "tmp/Spindrake-";
    size_t at = text.find(target);
    ASSERT_NE(at, std::string::npos) << text;
    // The six characters skipped are the part of the directory name that differs from run to run.
    // The ten compared are the file name, the closing quote and the newline, so the target is the
    // last argument on its log line.
    EXPECT_EQ(text.compare(at + target.size() + 6, 10, "/CD-0-S0\"\n"), 0) << text.substr(at, 80);
    EXPECT_TRUE(entries(root.dir / "tmp").empty()) << "the directory and its file are gone";
}

TEST_F(DiscVerifierTest, InSimulationWithoutASimulatedReaderNothingIsRead) {
    // With a disc in the drive, the zeros below cannot come from an empty drive, which would throw
    // "readcd failed".
    insertImage();
    set("readcdSimulationPath", "");
    session().newTrack("iso", true);
    DiscVerifier verifier(server());
    EXPECT_EQ(verifier.run_readcd(0, 0), 0);
    EXPECT_EQ(verifier.run_readcd(0, 100), 0);
    verifier.run_readcd();
    EXPECT_EQ(TempDir::readFile(session().currentTrack()->str()), "");
    EXPECT_FALSE(contains(log->text(), "Server::run_readcd")) << log->text();
}

TEST_F(DiscVerifierTest, AnImageJobIsComparedWithTheDisc) {
    insertImage();
    session().newTrack("iso", true);
    std::string bytes = TempDir::readFile(image);
    session().appendTrackData(bytes.data(), bytes.size());
    // Cleared first, so that the 1 expected at the end must have been set by the verification.
    server().job().trayLoaded = 0;

    EXPECT_EQ(verifyError(), "<no exception>");
    std::string replies = received();
    // Searching backwards from position 0 matches at the start alone, so this hint must be the
    // first thing the client receives.
    EXPECT_EQ(replies.rfind("HINT verifying\n", 0), 0u) << replies;
    EXPECT_TRUE(contains(replies, "KVXverify verify OK: no differences\n")) << replies;
    EXPECT_TRUE(contains(replies, "HINT percentDone 0\n")) << replies;
    EXPECT_EQ(WriterTable::entry(0).state, WriterEntry::VERIFYING);
    EXPECT_EQ(server().job().trayLoaded, 1) << "the tray counts as loaded again";
}

TEST_F(DiscVerifierTest, ADifferingFilesJobGivesTheErrorCount) {
    insertImage();
    session().putFileStart("a.txt");
    // Eight bytes against the six of "hello\n" on the disc, so the sizes differ and exactly one
    // error is counted.
    session().putFileContinue("changed\n", 8);
    session().putFileEnd(0644, 1000000000);
    server().job().trayLoaded = 0;
    EXPECT_EQ(verifyError(), "1 verify errors");
    EXPECT_TRUE(contains(received(), "KVXverify error: /a.txt: size differs")) << log->text();
}

TEST_F(DiscVerifierTest, AnEmptyDriveEndsTheVerificationQuietly) {
    SimulatedDrives::vdrive({"eject", disc});
    session().newTrack("iso", true);
    session().appendTrackData("x", 1);
    server().job().trayLoaded = 0;
    // The failed read is logged and the verifier's "No medium found" reaches the client, yet
    // neither becomes an error of the job.
    EXPECT_EQ(verifyError(), "<no exception>");
    EXPECT_TRUE(contains(log->text(), "run_readcd(): readcd failed")) << log->text();
    EXPECT_TRUE(contains(received(), "No medium found")) << log->text();
}

TEST_F(DiscVerifierTest, ErrorLinesCountOnlyForAFilesJob) {
    insertImage();
    scriptedVerifier("echo 'error: one'\necho 'error: two'\necho ''\necho '300 MB, 5 files'\necho 'error: three'\n");
    // A reference into the writer table, so the block counts set here are the ones the percentage
    // is worked out from: 300 MB of 300000 blocks is 51.
    MediumInfo& medium = WriterTable::entry(0).medium;
    medium.blocksCurrent = 359849;
    medium.blocksRemaining = 59849;
    server().job().trayLoaded = 0;
    session().putFileStart("a.txt");
    session().putFileEnd(0644, 1000000000);
    EXPECT_EQ(verifyError(), "3 verify errors") << "the verifier's result is 0";
    std::string replies = received();
    EXPECT_TRUE(contains(replies, "HINT percentDone 51\n")) << replies;
    EXPECT_EQ(WriterTable::entry(0).percent, 51);
    // The script prints five lines, one of them empty, which leaves four to forward.
    EXPECT_EQ(count(replies, "KVXverify "), 4u) << "the empty line is not forwarded: " << replies;

    std::string args = TempDir::readFile(root.dir / "verifier.args");
    int speed = config->deviceInt(0, "CD");
    // The speed argument appears just for a configured speed of 1 or more; the session's track
    // directory and the drive follow.
    std::string expected = (speed >= 1 ? "maxSpeed=" + std::to_string(speed) + " " : std::string()) +
                           session().dir().str() + "/track001 " + disc + "\n";
    EXPECT_EQ(args, expected);
}

TEST_F(DiscVerifierTest, AnImageJobFailsWithTheVerifiersLastLine) {
    // For an image job the verifier's result decides: error lines with result 0 pass, and any
    // other result here throws the last line printed, or the result number if nothing was printed.
    // A last line telling of no medium ends quietly even with result 2.
    struct Case {
        const char* name;
        std::string script;
        std::string error;
    } cases[] = {
        {"error lines and result 0", "echo 'error: one'\necho 'error: two'\n", "<no exception>"},
        {"a failure", "echo 'error: one'\necho 'verify failed: 1 difference'\nexit 1\n", "verify failed: 1 difference"},
        {"a failure without a word", "exit 3\n", "KVXverify failed (3)"},
        {"no medium", "echo '/dev/sr0: No medium found'\nexit 2\n", "<no exception>"},
    };
    session().newTrack("image", true);
    session().appendTrackData("x", 1);
    for (const Case& c : cases) {
        scriptedVerifier(c.script);
        server().job().trayLoaded = 0;
        EXPECT_EQ(verifyError(), c.error) << c.name;
    }
}

TEST_F(DiscVerifierTest, ACancelKillsTheVerifierAndEndsWithoutError) {
    // The sleep gives up the script's output, because it may outlive the killed shell and would
    // otherwise hold the pipe open for 30 seconds. The line printed first would fail an image job,
    // so a result without error shows that the cancel prevails.
    scriptedVerifier("echo 'verify failed: 1 difference'\nsleep 30 >/dev/null 2>&1\nexit 1\n");
    session().newTrack("iso", true);
    session().appendTrackData("x", 1);
    server().job().trayLoaded = 0;
    // Sent before the verification starts, so the line already waits in the socket when the job
    // looks for one.
    ASSERT_EQ(::write(served->client(), "cancel\n", 7), 7);
    EXPECT_EQ(verifyError(), "<no exception>");
    EXPECT_TRUE(contains(log->text(), "cancelling KVXverify...")) << log->text();
}

TEST_F(DiscVerifierTest, AHungVerifierFailsTheVerification) {
    // With exec the sleep takes the shell's place, so the hung process is the verifier itself and
    // keeps its output open.
    scriptedVerifier("echo '1 MB, 1 files'\nexec sleep 60\n");
    session().newTrack("iso", true);
    session().appendTrackData("x", 1);
    server().job().trayLoaded = 0;
    // The short limits hold until the end of the test; with them the timeout comes long before the
    // 60 seconds of the sleep are over.
    ToolTimeouts::Override limits(enginetest::shortToolTimeouts());
    HungToolWatch watch;
    EXPECT_EQ(verifyError(), "KVXverify timeout");
    EXPECT_FALSE(watch.fired()) << "the verification waited for the hung verifier";
    EXPECT_TRUE(contains(received(), "KVXverify 1 MB, 1 files\n"));
}

TEST_F(DiscVerifierTest, WhatIsNotVerified) {
    insertImage();
    // A verifier that fails without a word would give an error if it were started, so both checks
    // below would notice a run.
    scriptedVerifier("exit 1\n");
    server().job().trayLoaded = 0;

    session().newTrack("wav", true);
    session().appendTrackData("RIFF", 4);
    EXPECT_EQ(verifyError(), "<no exception>") << "an audio disc";

    // A new session leaves the audio track behind, so that the laser setting alone can be what
    // prevents the second verification.
    served->openSession("s2");
    session().newTrack("iso", true);
    session().appendTrackData("x", 1);
    server().options().laserOff = 1;
    EXPECT_EQ(verifyError(), "<no exception>") << "a write with the laser off";

    EXPECT_EQ(received(), "");
    // The writer is still merely reserved: the verification returned before it changed the state
    // or sent its first hint.
    EXPECT_EQ(WriterTable::entry(0).state, WriterEntry::RESERVED);
    EXPECT_FALSE(File::exists(root.dir / "verifier.args"));
}

}  // namespace
