// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "config/Config.h"
#include "config/DeviceRecord.h"
#include "config/ConfigTestSupport.h"
#include "core/Exception.h"
#include "engine/steps/CdCopier.h"
#include "engine/jobs/ProtocolConversation.h"
#include "engine/steps/CdWriter.h"
#include "engine/steps/Cdrecord.h"
#include "engine/steps/CdrecordParser.h"
#include "engine/EngineTestSupport.h"
#include "engine/steps/IsoImage.h"
#include "engine/steps/MediumInfo.h"
#include "engine/commands/ServerPro.h"
#include "engine/writers/WriterTable.h"
#include "spool/Session.h"
#include "support/Child.h"
#include "support/HungToolWatch.h"
#include "support/LogCapture.h"
#include "support/SimulatedDrives.h"
#include "support/ThrownMessage.h"

namespace {

using Args = std::vector<std::string>;
using WriteArgs = CdWriter::WriteArgs;

// The recorder's arguments after the program path, "dev=" first.
Args commandLine(const WriteArgs& args) {
    // The recorder is never started; it only collects the arguments so that they can be compared.
    Cdrecord recorder("cdrecord", "0,1,0", nullptr);
    CdWriter::addWriteArgs(recorder, args);
    Args list;
    for (int i = 1; i < recorder.getArgc(); ++i) list.emplace_back(recorder.getArg(i));
    return list;
}

WriteArgs dataDisc(bool onTheFly, int sectors) {
    // The speed is left unset, so the cases show the default of 8 unless they set their own. The
    // image file is named even for on-the-fly runs, where it must not appear in the arguments.
    WriteArgs args;
    args.defaultSpeed = 8;
    args.onTheFly = onTheFly;
    args.imageSectors = sectors;
    args.imageFile = "/var/spool/image1";
    return args;
}

// ---------------------------------------------------------------- the command line

TEST(CdWriterTextTest, CommandLineFollowsOptionsConfigurationAndTracks) {
    WriteArgs everything = dataDisc(false, 0);
    // The leading blank, the tab and the trailing blank check that the text is split at any white
    // space and yields no empty arguments.
    everything.recorderArgs = " -s\tfs=8m ";
    everything.overburn = true;
    everything.overburnArgs = "-dao -overburn";
    everything.wantsTAO = true;
    everything.useBurnFree = true;
    // Burn-free needs both marks, the wish and the writer's ability; noBurnFree below sets only
    // the wish and must get no driveropts.
    everything.burnFreeCapable = true;
    everything.laserOff = true;
    everything.gracetime = 2;
    // Closing the disc shows as a missing "-multi", which every case that leaves the disc open
    // has.
    everything.closeDisc = true;
    everything.speed = 16;

    WriteArgs noBurnFree = dataDisc(true, 600);
    noBurnFree.useBurnFree = true;
    noBurnFree.overburnArgs = "-dao -overburn";  // not asked for: left out
    // Either switch leads to "-dummy": laser turned off here, laserOff set in the case above.
    noBurnFree.laser = false;
    noBurnFree.gracetime = 0;

    WriteArgs audio = dataDisc(false, 0);
    audio.source = WriteArgs::AUDIO_CD;
    audio.dao = true;
    audio.wantsTAO = true;  // disc-at-once wins
    audio.trackInfoFiles = true;
    audio.tracks = {"/s/track001.wav", "/s/track002.wav"};

    // The copy keeps the track list and drops only the switches, so "-dao", "-text" and "-useinfo"
    // must vanish while "-pad" stays.
    WriteArgs plainAudio = audio;
    plainAudio.dao = false;
    plainAudio.wantsTAO = false;
    plainAudio.trackInfoFiles = false;

    WriteArgs image = dataDisc(true, 100);  // on the fly is for data discs only
    image.source = WriteArgs::DISC_IMAGE;
    image.tracks = {"/s/track001.iso", "/s/track002.iso"};

    // On-the-fly images are padded to at least 512 sectors: 100 sectors need 412 more, while 512
    // and 600 need none and get no padsize at all. The order of the arguments is part of the
    // expectation.
    struct Case {
        const char* name;
        WriteArgs args;
        Args expected;
    } cases[] = {
        {"on the fly, 100 sectors: padded to 512, speed 0 is the default speed",
         dataDisc(true, 100),
         {"dev=0,1,0", "-multi", "speed=8", "-v", "tsize=100s", "-waiti", "padsize=412s", "-data", "-"}},
        {"on the fly, 512 sectors need no padding",
         dataDisc(true, 512),
         {"dev=0,1,0", "-multi", "speed=8", "-v", "tsize=512s", "-waiti", "-data", "-"}},
        {"image file made before",
         dataDisc(false, 100),
         {"dev=0,1,0", "-multi", "speed=8", "-v", "-data", "/var/spool/image1"}},
        {"every option, in order",
         everything,
         {"dev=0,1,0", "-s", "fs=8m", "-dao", "-overburn", "-tao", "driveropts=burnfree", "-dummy", "gracetime=2",
          "speed=16", "-v", "-data", "/var/spool/image1"}},
        {"burn-free wanted but the writer lacks it; laser keyword off",
         noBurnFree,
         {"dev=0,1,0", "-dummy", "gracetime=0", "-multi", "speed=8", "-v", "tsize=600s", "-waiti", "-data", "-"}},
        {"audio CD with track information",
         audio,
         {"dev=0,1,0", "-multi", "speed=8", "-v", "-pad", "-dao", "-text", "-useinfo", "/s/track001.wav",
          "/s/track002.wav"}},
        {"audio CD, plain",
         plainAudio,
         {"dev=0,1,0", "-multi", "speed=8", "-v", "-pad", "/s/track001.wav", "/s/track002.wav"}},
        {"disc image of the client",
         image,
         {"dev=0,1,0", "-multi", "speed=8", "-v", "-data", "padsize=64s", "/s/track001.iso", "/s/track002.iso"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(commandLine(c.args), c.expected);
    }
    EXPECT_EQ(CdWriter::speedOf(0, 8), 8);
    EXPECT_EQ(CdWriter::speedOf(4, 8), 4);
}

// ---------------------------------------------------------------- estimates

TEST(CdWriterTextTest, BlankingEstimateHasItsMarginAndStaysBelowTheEnd) {
    // The divisions are done in whole numbers. For "all" at speed 4, 359849 / 75 is 4797, a
    // quarter of that is 1199, and 1208 * 12 / 10 gives 1449 seconds. "fast" does not look at the
    // capacity, so 0 blocks do no harm there.
    struct Case {
        const char* mode;
        int blocksTotal, speed, seconds;
    } cases[] = {
        {"fast", 0, 4, 82},                        // (240 / 4 + 9) * 1.2
        {"fast", 359849, 0, (240 + 9) * 12 / 10},  // speed 0 counts as 1
        {"all", 359849, 4, (359849 / 75 / 4 + 9) * 12 / 10},
        {"session", 0, 8, 5760},  // capacity unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(CdWriter::blankSeconds(c.mode, c.blocksTotal, c.speed), c.seconds);
    }
    EXPECT_DOUBLE_EQ(CdWriter::blankPercent(0, 82), 0.0);
    EXPECT_DOUBLE_EQ(CdWriter::blankPercent(41, 82), 50.0);
    EXPECT_DOUBLE_EQ(CdWriter::blankPercent(81, 82), 8100.0 / 82);
    // The estimate may run out before the drive is done, so the percentage stops at 99; only the
    // real end of the blanking reports 100.
    EXPECT_DOUBLE_EQ(CdWriter::blankPercent(82, 82), 99.0);
    EXPECT_DOUBLE_EQ(CdWriter::blankPercent(1000, 82), 99.0);
}

TEST(CdWriterTextTest, FixationEstimateReachesOneHundred) {
    // One hint a second: a 30-second estimate climbs to 100 at the 30th.
    std::vector<int> percents;
    // The value is tick * 100 / 30, rounded down: 3 at the first tick, 96 at the 29th and 100 at
    // the 30th. The 31st checks that a fixation longer than its estimate stays at 100.
    for (int tick = 1; tick <= 31; ++tick) percents.push_back(CdWriter::fixationPercent(tick, 30));
    EXPECT_EQ(percents.front(), 3);
    EXPECT_EQ(percents[28], 96);
    EXPECT_EQ(percents[29], 100);
    EXPECT_EQ(percents[30], 100);
    for (size_t i = 1; i < percents.size(); ++i) EXPECT_LE(percents[i - 1], percents[i]);
    // Without an estimate 240 seconds are assumed.
    EXPECT_EQ(CdWriter::fixationPercent(120, 0), 50);
    // A negative estimate is treated like a missing one.
    EXPECT_EQ(CdWriter::fixationPercent(120, -3), 50);
}

TEST(CdWriterTextTest, CapacityInKilobytesLeavesRoomForTheLeads) {
    auto medium = [](int total, int current, int remaining, int sectorSize) {
        MediumInfo m;
        m.blocksTotal = total;
        m.blocksCurrent = current;
        m.blocksRemaining = remaining;
        m.sectorSize = sectorSize;
        return m;
    };
    // Blocks are converted to kilobytes, and the remaining room is first reduced by the leads. An
    // empty disc, where current equals total, loses 11250 blocks: 203099 - 11250 = 191849, or
    // 383698 KB. A later session loses 6750: 100000 - 6750 = 93250, or 186500 KB. With 5000 blocks
    // left the result is 0, not negative.
    struct Case {
        const char* name;
        MediumInfo medium;
        const char* text;
    } cases[] = {
        {"empty disc: first lead-in and lead-out", medium(359849, 359849, 203099, 2048),
         "capacity 719698 719698 383698"},
        {"later session", medium(359849, 200000, 100000, 2048), "capacity 719698 400000 186500"},
        {"no room left", medium(359849, 200000, 5000, 2048), "capacity 719698 400000 0"},
        {"512-byte sectors", medium(1000, 1000, 20000, 512), "capacity 500 500 4375"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison goes through hintText, so it also covers the form in which the client
        // gets the numbers.
        EXPECT_EQ(ProtocolConversation::hintText(CdWriter::capacity(c.medium)), c.text);
    }
}

TEST(CdWriterTextTest, FailureTextNamesTheFirstFailingCommand) {
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        const char* text;
    } cases[] = {
        {"nothing known", {"Fixating..."}, "unknown cdrecord error"},
        {"sense without a text", {"CDB:  2A 00", "Sense Code: 0x0C Qual 0x00"}, "unknown cdrecord error"},
        {"write error",
         {"CDB:  2A 00 00 00 00 00 00 00 1F 00", "Sense Key: 0x3 Medium Error, Segment 0",
          "Sense Code: 0x0C Qual 0x00 (write error) Fru 0x0"},
         "write error"},
        {"may not fit", {"cdrecord: WARNING: Data may not fit on current disk."}, "may not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser gathers state over its lines, so each case needs a new one.
        CdrecordParser parser(nullptr);
        for (const char* line : c.lines) parser.parseLine(line);
        EXPECT_EQ(CdWriter::failureText(parser), c.text);
    }
}

// ---------------------------------------------------------------- runs on a virtual drive

std::string vdriveTool() {
    return SimulatedDrives::binDir() + "/spindrake-vdrive";
}

// A command session on a local connection with an open spool session, the
// process's configuration running the simulated recorder on a virtual CD
// writer, and writer 1 held by the test's thread.
class CdWriterRunTest : public ::testing::Test {
protected:
    // The order matters: the configuration file must be complete before Config::load, the device
    // record is pointed at the virtual disc after it, and the session is built last from the
    // finished configuration.
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test meets a fixture
        // without configuration or session.
        if (::access(vdriveTool().c_str(), X_OK) != 0) GTEST_SKIP() << "the simulated drives are not built";
        std::string lines = root_.simulate();
        // The settings follow the simulation's lines; derived fixtures choose their own in the
        // constructor, which runs before SetUp.
        configtest::writeFile(root_.configFile(), lines + settings_);
        configtest::writeFile(root_.etc() + "/password", "set before\n");  // none to make and show
        config_ = Config::load(root_.configFile());
        disc_ = root_.dir / "drives/writer1.disc";
        DeviceRecord& device = config_->device(0);
        device.address = disc_;
        device.rawDevice = disc_;
        device.imageFile = root_.dir / "image1";
        device.description = "SPNDRK VIRTUAL RW";
        log_ = std::make_unique<LogCapture>(5);

        served_.emplace(*config_);
    }

    static void vdrive(const Args& args) { SimulatedDrives::vdrive(args); }
    // Returns the drive's state as text for the tests to search. The output is read to its end
    // before the wait, so the tool cannot block on a full pipe.
    std::string driveState() {
        Child show({vdriveTool(), "show", disc_});
        std::string text = show.readAll();
        show.wait();
        return text;
    }
    std::string sessionDir() const { return server().session()->dir().str(); }
    // A file of megabytes MiB as the session's image track.
    void addTrackFile(const std::string& name, int megabytes) {
        std::string path = sessionDir() + "/" + name;
        // The "e" closes the file on exec, so that no tool started meanwhile inherits it.
        std::FILE* file = std::fopen(path.c_str(), "we");
        std::string block(1 << 20, 'x');
        for (int i = 0; i < megabytes; ++i) std::fwrite(block.data(), 1, block.size(), file);
        std::fclose(file);
        server().job().setTracks({path});
    }
    // The session's data directory with one file, as the job's first track.
    std::string dataTrack(const std::string& name, const std::string& content) {
        // A data track is a directory from which the image tool builds the disc, unlike the
        // finished image file of addTrackFile.
        std::string data = sessionDir() + "/track001";
        ::mkdir(data.c_str(), 0700);
        configtest::writeFile(data + "/" + name, content);
        server().job().setTracks({data});
        return data;
    }
    // The image step's measurement of the image (a blank disc: no earlier
    // session).
    void measureImage() {
        medium().blank = 1;
        ASSERT_EQ(thrownMessage([&] { IsoImage(server()).run_mkisofs(); }), "<no exception>");
        // A failed assertion only leaves this helper, not the calling test, which then goes on
        // without a usable size.
        ASSERT_GT(medium().imageSectors, 0);
    }
    static int openDescriptors() {
        // The count includes "." and ".." and the descriptor of the listing itself, so it has
        // meaning only when compared with another count from here.
        int count = 0;
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            while (::readdir(dir) != nullptr) ++count;
            ::closedir(dir);
        }
        return count;
    }
    // A child still running or not yet reaped.
    static bool childrenLeft() {
        int status;
        // waitpid gives 0 while a child still runs and a process id when one had ended unreaped;
        // only -1 means there was none. The call reaps what it finds, so a second call may answer
        // differently.
        return ::waitpid(-1, &status, WNOHANG) != -1;
    }
    ServerPro& server() const { return served_->server(); }
    std::string received() { return served_->received(); }
    MediumInfo& medium() { return served_->medium(); }
    WriterEntry& entry() { return served_->entry(); }

    // A grace time of 0 spares every run the recorder's count-down.
    std::string settings_ = "gracetime 0\nimageOnTheFly off\n";
    // Members are destroyed from the last to the first, so the session goes before the log capture
    // and the directory tree it works in.
    configtest::ConfigRoot root_;
    Config* config_ = nullptr;
    std::string disc_;
    std::unique_ptr<LogCapture> log_;
    std::optional<enginetest::ServerWithSession> served_;
};

TEST_F(CdWriterRunTest, WritesAnImageTrackAndReportsTheProgress) {
    // The three megabytes are what the progress line below counts, "3 of 3".
    addTrackFile("track001.iso", 3);
    CdWriter(server()).run_cdrecord2();

    std::string replies = received();
    EXPECT_NE(replies.find("HINT capacity 719698 719698 "), std::string::npos) << replies;
    EXPECT_NE(replies.find("HINT Track 01: 3 of 3\n"), std::string::npos) << replies;
    EXPECT_NE(replies.find("HINT fixating\n"), std::string::npos) << replies;
    EXPECT_NE(replies.find("HINT percentDone 100\n"), std::string::npos) << replies;
    EXPECT_EQ(replies.find("CDRECORD"), std::string::npos) << "recorder lines only when asked for";
    EXPECT_EQ(replies.find("CD was closed"), std::string::npos);
    EXPECT_EQ(entry().percent, 100);
    // The disc stays open for a further session, in agreement with the missing "CD was closed" and
    // the drive's "closed=no".
    EXPECT_EQ(medium().singleSession, 0);
    std::string state = driveState();
    EXPECT_NE(state.find("tracks=1:data:0+"), std::string::npos) << state;
    EXPECT_NE(state.find("closed=no"), std::string::npos) << state;
}

TEST_F(CdWriterRunTest, RecorderFailuresBecomeTheirTexts) {
    struct Case {
        const char* setting;
        const char* text;
        Exception::Kind kind;
    } cases[] = {
        {"failWriteSense=1", "write error", Exception::Kind::GENERAL},
        {"mayNotFit=yes", "may not fit", Exception::Kind::GENERAL},
        {"failNoSuchDevice=1", "unknown cdrecord error", Exception::Kind::GENERAL},
        {"failPowerCalibration=1", "power calibration area error", Exception::Kind::POWER_CALIBRATION},
    };
    addTrackFile("track001.iso", 2);
    // Recorder lines are sent to the client only after this call; the check behind the loop
    // depends on it.
    server().setShowRecorderOutput(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        vdrive({"set", disc_, c.setting});
        // run_cdrecord2 is a single attempt, so even one power calibration error comes through;
        // run_cdrecord would try again. The kind of the exception is what sets that error apart
        // from the general ones.
        Thrown thrown = thrownBy([&] { CdWriter(server()).run_cdrecord2(); });
        EXPECT_EQ(thrown.message, c.text);
        EXPECT_EQ(thrown.kind, c.kind);
        // mayNotFit is a switch and not a count, so it has to be turned off or it would still be
        // on in the next case.
        vdrive({"set", disc_, "mayNotFit=no"});
    }
    EXPECT_NE(received().find("CDRECORD Starting to write CD/DVD at speed 8"), std::string::npos);
    EXPECT_NE(driveState().find("tracks=\n"), std::string::npos);
}

TEST_F(CdWriterRunTest, PowerCalibrationErrorsAreRetriedTwice) {
    addTrackFile("track001.iso", 1);
    // The drive counts this number down with each failing run: two attempts fail and the third
    // writes the track.
    vdrive({"set", disc_, "failPowerCalibration=2"});
    CdWriter(server()).run_cdrecord();
    EXPECT_NE(driveState().find("tracks=1:data:0+"), std::string::npos);

    vdrive({"set", disc_, "failPowerCalibration=3"});
    EXPECT_EQ(thrownMessage([&] { CdWriter(server()).run_cdrecord(); }), "power calibration area error");
    // The count has gone from 3 to 0, so all three attempts were made; a fourth would have met a
    // working drive and thrown nothing.
    EXPECT_NE(driveState().find("failPowerCalibration=0"), std::string::npos) << "three attempts";
}

// The run is ended at the count-down: the simulated recorder must not have
// written already when the line is read.
class CdWriterCountdownTest : public CdWriterRunTest {
protected:
    CdWriterCountdownTest() { settings_ = "gracetime 1\nimageOnTheFly off\n"; }
};

TEST_F(CdWriterCountdownTest, DiscWithoutRoomForAnotherSessionIsClosed) {
    // 12,000 blocks: after the track fewer than 11,250 remain for a next session.
    vdrive({"insert", disc_, "CD-R", "capacity=12000"});
    // Two megabytes are 1024 sectors of 2048 bytes, which leaves at most 10976 of the 12000
    // blocks.
    addTrackFile("track001.iso", 2);
    EXPECT_EQ(thrownMessage([&] { CdWriter(server()).run_cdrecord(); }), "<no exception>");
    // The decision to close is kept with the medium and not in the job's options, so it holds for
    // this disc only.
    EXPECT_EQ(medium().singleSession, 1);
    EXPECT_NE(received().find("HINT CD was closed\n"), std::string::npos);
    EXPECT_NE(driveState().find("closed=yes"), std::string::npos);
    EXPECT_EQ(server().options().closeCD, 0) << "the job's own option stays";
}

TEST_F(CdWriterRunTest, BlanksARewritableDisc) {
    std::string image = root_.dir / "old.iso";
    configtest::writeFile(image, std::string(1 << 20, 'y'));
    // The disc starts with a track and closed, so the empty track list at the end can only come
    // from the blanking.
    vdrive({"insert", disc_, "CD-RW", "image=" + image, "closed=yes"});
    CdWriter(server()).run_cdrecordBlank("fast");
    EXPECT_EQ(medium().blank, 1);
    EXPECT_EQ(entry().percent, 100);
    EXPECT_EQ(entry().state, WriterEntry::BLANKING);
    // Blanking reports its percentage as a decimal number with six places, unlike the whole number
    // sent while writing.
    EXPECT_NE(received().find("HINT percentDone 100.000000\n"), std::string::npos);
    EXPECT_NE(driveState().find("tracks=\n"), std::string::npos);

    // A CD-R cannot be blanked.
    vdrive({"insert", disc_, "CD-R"});
    // The first half left blank at 1. Without the reset, the last check could not show that a
    // refused run leaves the state unknown.
    medium().reset();
    EXPECT_EQ(thrownMessage([&] { CdWriter(server()).run_cdrecordBlank("fast"); }),
              "cannot write medium - incompatible format");
    EXPECT_EQ(medium().blank, -1);
}

// The recorder blanks in silence; one that hangs while it blanks is ended
// when the whole blank has taken its limit.
TEST_F(CdWriterRunTest, AHungRecorderEndsTheBlank) {
    vdrive({"insert", disc_, "CD-RW"});
    vdrive({"set", disc_, "stall=1", "stallAfter=2"});
    // The short limits hold while this object exists, so it must outlive the run; it keeps the
    // test from waiting for the normal timeouts.
    ToolTimeouts::Override limits(enginetest::shortToolTimeouts());
    HungToolWatch watch;
    EXPECT_EQ(thrownMessage([&] { CdWriter(server()).run_cdrecordBlank("fast"); }), "cdrecord timeout");
    // The watch tells the two endings apart: the run must stop through its own limit and not
    // because the watch had to step in.
    EXPECT_FALSE(watch.fired()) << "the blank waited for the hung recorder";
    EXPECT_NE(medium().blank, 1);
}

// A copy tool that stops writing and stays alive is ended after the
// recorder's silence limit.
TEST_F(CdWriterRunTest, AHungCopyToolEndsTheCopy) {
    std::string master = root_.dir / "drives/writer2.disc";
    std::string content = root_.dir.mkdir("master");
    configtest::writeFile(content + "/a.txt", "the master\n");
    std::string image = root_.dir / "master.iso";
    // The source disc needs a real file system, so a small image is built first and put into the
    // second virtual drive.
    Child tool({"/usr/bin/genisoimage", "-quiet", "-o", image, content});
    tool.readAll();
    ASSERT_EQ(tool.wait(), 0) << "the image tool";
    vdrive({"insert", master, "CD-R", "image=" + image, "closed=yes"});
    DeviceRecord& source = config_->device(1);
    source.address = master;
    source.rawDevice = master;
    // The source is given by its index in the configuration, the same 1 as in device(1) above; the
    // target stays writer 1 at index 0.
    server().job().copySource = 1;
    ToolTimeouts::Override limits(enginetest::shortToolTimeouts());
    struct Case {
        const char* tool;
        // A pointer to the member lets both copy methods run through the same loop and checks.
        void (CdCopier::*copy)();
        const char* failure;
    } cases[] = {
        {"cdrdao", &CdCopier::run_cdrdaoCopy, "cdrdao timeout"},
        {"cdrecord", &CdCopier::run_cdrecordCopy, "cdrecord timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // The stall is used up by the run that hangs, so it is set again for each tool.
        vdrive({"set", disc_, "stall=1", "stallAfter=0"});
        HungToolWatch watch;
        EXPECT_EQ(thrownMessage([&] { (CdCopier(server()).*c.copy)(); }), c.failure);
        EXPECT_FALSE(watch.fired()) << "the copy waited for the hung tool";
        // A stall back at 0 shows that the copy tool reached the target drive and hung there; a
        // timeout for another reason would leave it at 1.
        EXPECT_NE(driveState().find("\nstall=0\n"), std::string::npos) << "the run that hung was the copy's";
    }
}

class CdWriterOnTheFlyTest : public CdWriterRunTest {
protected:
    CdWriterOnTheFlyTest() { settings_ = "gracetime 0\nimageOnTheFly on\n"; }
};

TEST_F(CdWriterOnTheFlyTest, WritesADataDiscStraightFromTheImageTool) {
    // If the setting did not arrive, the run would take the image file path and the checks below
    // would test the wrong thing.
    ASSERT_TRUE(config_->imageOnTheFly());
    std::string data = dataTrack("hello.txt", "hello from the image tool\n");
    // The measurement needs the track's files in place and must come before the write, which
    // announces this size to the recorder as tsize.
    measureImage();
    // Only an image below 512 sectors is padded, and the exact track length checked below relies
    // on that.
    ASSERT_LT(medium().imageSectors, 512);

    // Counted after the measurement, so that only descriptors left open by the write itself make a
    // difference.
    int descriptors = openDescriptors();
    CdWriter(server()).run_cdrecord2();
    // tsize and padsize: the track is the image padded to 512 sectors.
    EXPECT_NE(driveState().find("tracks=1:data:0+512\n"), std::string::npos) << driveState();
    // The image holds file contents as they are, so finding the line on the disc proves that the
    // image tool's output went through the pipe to the recorder.
    EXPECT_NE(TempDir::readFile(disc_).find("hello from the image tool\n"), std::string::npos);
    EXPECT_NE(received().find("HINT fixating\n"), std::string::npos);
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_FALSE(childrenLeft());
}

TEST_F(CdWriterOnTheFlyTest, FailingRecorderLeavesNoImageToolBehind) {
    // More than a pipe holds: the image tool is still writing when the
    // recorder gives up halfway.
    dataTrack("big.bin", std::string(4 << 20, 'z'));
    measureImage();
    int descriptors = openDescriptors();
    vdrive({"set", disc_, "failWriteSense=1"});
    EXPECT_EQ(thrownMessage([&] { CdWriter(server()).run_cdrecord2(); }), "write error");
    // The error must not skip the clean-up: both ends of the pipe have to be closed and the image
    // tool ended and reaped before the exception reaches the caller.
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_FALSE(childrenLeft());
    EXPECT_NE(driveState().find("tracks=\n"), std::string::npos);
}

}  // namespace
