// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "config/Config.h"
#include "config/ConfigTestSupport.h"
#include "config/DeviceRecord.h"
#include "config/MediumTable.h"
#include "core/Process.h"
#include "engine/steps/CdCopier.h"
#include "engine/commands/DVDplusRW.h"
#include "engine/steps/DvdWriter.h"
#include "engine/EngineTestSupport.h"
#include "engine/jobs/ProtocolConversation.h"
#include "engine/steps/GrowisofsParser.h"
#include "engine/steps/MediumInfo.h"
#include "engine/commands/ServerPro.h"
#include "engine/writers/WriterQueues.h"
#include "support/HungToolWatch.h"
#include "support/LogCapture.h"
#include "support/ThrownMessage.h"

namespace {

// The hint lines the client gets for the parser's events.
std::vector<std::string> hintTexts(const std::vector<JobEvent>& events) {
    std::vector<std::string> texts;
    for (const JobEvent& e : events) texts.push_back(ProtocolConversation::hintText(e));
    return texts;
}

using Args = std::vector<std::string>;

// Index 0 holds the tool's own name, so the list starts at 1 and the expected lists in the tests
// name only what was added after it.
Args argumentsOf(const Process& tool) {
    Args list;
    for (int i = 1; i < tool.getArgc(); ++i) list.emplace_back(tool.getArg(i));
    return list;
}

// A single-layer disc with nothing on it: the total and what is free for the current session are
// both 2,295,104 blocks of 2,048 bytes. The parser keeps a reference to the record and lowers its
// figures, so each test starts from a new one.
MediumInfo dvd() {
    MediumInfo m;
    m.blocksTotal = MediumTable::kDvdBlocks;
    m.blocksCurrent = MediumTable::kDvdBlocks;
    return m;
}

// ---------------------------------------------------------------- the tool's lines

TEST(GrowisofsParserTest, FurtherSessionMakesTheFirstImagePercentTheZeroPoint) {
    LogCapture log(2);
    MediumInfo m = dvd();
    GrowisofsParser parser(m, "/dev/dvd");
    // The second number after -C is where the new session starts. It is taken off the blocks free
    // for this session, 2,295,104 - 23,456 = 2,271,648, and gives the amount in use for the log:
    // 23,456 blocks are 45.8 MB, cut to 45.
    parser.parseLine("Executing 'genisoimage -C 16,23456 -M /dev/fd/3 -R . | builtin_dd of=/dev/dvd'");
    EXPECT_EQ(m.blocksCurrent, 2271648);
    EXPECT_NE(log.text().find("45 MB already in use"), std::string::npos) << log.text();
    // The first percentage after such a command line becomes the base, here 12.5, and is reported
    // as 0. Later figures are scaled to what is left above it: (56.25 - 12.5) / (100 - 12.5) =
    // 0.5, so 56.25 is reported as 50.
    parser.parseLine(" 12.50% done, estimate finish Mon Dec 21 06:00:00 2026");
    EXPECT_EQ(hintTexts(parser.hints()), Args{"percentDone 0.000000"});
    EXPECT_EQ(parser.percent(), 0);
    parser.parseLine(" 56.25% done, estimate finish Mon Dec 21 06:00:10 2026");
    EXPECT_EQ(hintTexts(parser.hints()), Args{"percentDone 50.000000"});
    EXPECT_EQ(parser.percent(), 50);
}

// Garbled or overrunning progress stays a percentage (it reached the writer
// table and the client as 300 % or as a negative figure).
TEST(GrowisofsParserTest, ProgressStaysWithinNoughtAndAHundred) {
    MediumInfo m = dvd();
    GrowisofsParser parser(m, "/dev/dvd");
    // The count written is held to the image's size as well as the percentage: 8,388,608 bytes of
    // 4,194,304 take only 4,194,304 / 2,048 = 2,048 blocks off the disc, not 4,096.
    parser.parseLine("   8388608/4194304 ( 200.0%) @0.7x, remaining 0:00");
    EXPECT_EQ(parser.percent(), 100);
    EXPECT_EQ(m.blocksRemaining, MediumTable::kDvdBlocks - 4194304 / 2048);
    parser.parseLine("Executing 'genisoimage -C 16,23456 -M /dev/fd/3 -R . | builtin_dd of=/dev/dvd'");
    // This first figure sets the base to 50. The 20 that follows would come out negative and is
    // raised to 0, and the 900 further down would be (900 - 50) / 50 = 1,700 % and is cut to 100.
    parser.parseLine(" 50.00% done, estimate finish Mon Dec 21 06:00:00 2026");
    parser.parseLine(" 20.00% done, estimate finish Mon Dec 21 06:00:00 2026");
    EXPECT_EQ(parser.percent(), 0) << "below the base of the further session";
    parser.parseLine(" 1e300.00% done");
    EXPECT_EQ(parser.percent(), -1) << "no percent line";
    parser.parseLine(" 900.00% done, estimate finish Mon Dec 21 06:00:00 2026");
    EXPECT_EQ(parser.percent(), 100);
}

// Follows one disc through the tool's output in the order it is printed. Each call of parseLine
// replaces the hints and the percentage of the line before, while the medium record keeps what
// earlier lines put into it.
TEST(GrowisofsParserTest, ProgressLinesAndTheImageSize) {
    MediumInfo m = dvd();
    GrowisofsParser parser(m, "/dev/dvd");
    // The line holds three percentages, and only the one in parentheses is the progress; the
    // buffer figures behind RBU and UBU must not be taken for it. 1,048,576 bytes are 512 blocks,
    // which leaves 2,295,104 - 512 = 2,294,592.
    parser.parseLine("   1048576/4194304 ( 25.0%) @0.7x, remaining 0:03 RBU 100.0% UBU  99.8%");
    EXPECT_EQ(hintTexts(parser.hints()), Args{"percentDone 25.000000"});
    EXPECT_EQ(parser.percent(), 25);
    EXPECT_EQ(m.blocksRemaining, 2294592);

    // without a further session the image tool's percent is reported as read
    parser.parseLine(" 37.50% done, estimate finish Mon Dec 21 06:00:00 2026");
    EXPECT_EQ(hintTexts(parser.hints()), Args{"percentDone 37.500000"});

    // An extent is 2 KB, so 12,345 of them are 24,690 KB. The capacity hint is in KB as well:
    // 2,295,104 blocks in total are 4,590,208, and the 2,282,759 blocks left are 4,565,518.
    parser.parseLine("12345 extents written (24 MB)");
    EXPECT_EQ(hintTexts(parser.hints()), (Args{"percentDone 100", "KByte 24690"}));
    EXPECT_EQ(m.imageKB, 24690);
    EXPECT_EQ(m.blocksRemaining, MediumTable::kDvdBlocks - 12345);
    EXPECT_EQ(ProtocolConversation::hintText(GrowisofsParser::capacity(m)), "capacity 4590208 4590208 4565518");

    // A line that carries no event must clear the hints of the line before, or the client would
    // get them twice. A percentage of -1 stands for no progress on this line, which keeps it apart
    // from a real 0.
    parser.parseLine("Total translation table size: 0");
    EXPECT_TRUE(parser.hints().empty());
    EXPECT_EQ(parser.percent(), -1);

    // the tool's closing count is what was written
    EXPECT_EQ(m.writtenBytes, 0);
    // The count differs from the 12,345 extents seen above (it is the next multiple of 16), so the
    // test can tell that writtenBytes comes from this line and not from the image tool's figure.
    parser.parseLine("builtin_dd: 12352*2KB out @ average 2.1x1352KBps");
    EXPECT_EQ(m.writtenBytes, 12352LL * 2048);
    EXPECT_TRUE(parser.hints().empty());
}

// The parser's state decides how long the tool may stay silent: 120 seconds as a rule, 300 once
// the lead-out is being written. The tray line ends the lead-out state again.
TEST(GrowisofsParserTest, LeadOutTrayAndErrorTexts) {
    MediumInfo m = dvd();
    GrowisofsParser parser(m, "/dev/dvd");
    EXPECT_EQ(parser.timeoutSeconds(), 120);
    parser.parseLine("/dev/dvd: writing lead-out");
    EXPECT_TRUE(parser.fixating());
    EXPECT_EQ(hintTexts(parser.hints()), Args{"fixating"});
    EXPECT_EQ(parser.timeoutSeconds(), 300);
    parser.parseLine("/dev/dvd: reloading tray");
    EXPECT_TRUE(parser.trayReloaded());
    EXPECT_FALSE(parser.fixating());

    // Only the marker in front (":-[ ", ":-( " or "FATAL: ") is taken off. The rest is kept as
    // printed, with the bracket that closes the first marker, and each new error text replaces the
    // one before.
    parser.parseLine(":-[ WRITE@LBA=1f0h failed with SK=3h/ASC=0Ch/ACQ=00h]: Input/output error");
    EXPECT_EQ(parser.lastError(), "WRITE@LBA=1f0h failed with SK=3h/ASC=0Ch/ACQ=00h]: Input/output error");
    parser.parseLine(":-( write failed: Input/output error");
    EXPECT_EQ(parser.lastError(), "write failed: Input/output error");
    parser.parseLine("FATAL: no media");
    EXPECT_EQ(parser.lastError(), "no media");
}

// These lines make parseLine throw instead of storing an error text, so the run ends at once. For
// a drive that cannot be opened the message is built from the device name given to the parser; the
// other lines are passed on whole, marker included.
TEST(GrowisofsParserTest, LinesThatEndTheRun) {
    struct Case {
        const char* line;
        const char* failure;
    } cases[] = {
        {":-( unable to open64(\"/dev/dvd\",O_RDONLY): No medium found", "unable to open /dev/dvd"},
        {":-( /dev/dvd: media is not blank, aborting...", ":-( /dev/dvd: media is not blank, aborting..."},
        {"/dev/dvd: no previous session found, you most likely want to use -Z option",
         "/dev/dvd: no previous session found, you most likely want to use -Z option"},
    };
    for (const Case& c : cases) {
        MediumInfo m = dvd();
        GrowisofsParser parser(m, "/dev/dvd");
        EXPECT_EQ(thrownMessage([&] { parser.parseLine(c.line); }), c.failure) << c.line;
    }
}

// Result 0 is a success whatever text was collected. Result 255 counts as a failure only when
// there is an error text, while any text with 1, or none, fails. An empty string means no failure.
TEST(GrowisofsParserTest, ResultsWithAndWithoutErrorText) {
    EXPECT_EQ(GrowisofsParser::resultFailure(0, "ignored"), "");
    EXPECT_EQ(GrowisofsParser::resultFailure(1, "write failed: Input/output error"),
              "growisofs [write failed: Input/output error]");
    EXPECT_EQ(GrowisofsParser::resultFailure(1, ""), "growisofs failed");
    EXPECT_EQ(GrowisofsParser::resultFailure(255, ""), "");
    EXPECT_EQ(GrowisofsParser::resultFailure(255, "no media"), "growisofs [no media]");
}

// ---------------------------------------------------------------- command lines

Args writeLine(const DvdWriter::WriteArgs& args) {
    // The arguments are put together on a Process of their own for each case, so that nothing of
    // an earlier command line is left in the list that is compared.
    Process tool("growisofs");
    DvdWriter::addWriteArgs(tool, args);
    return argumentsOf(tool);
}

// The plain further session is the base, and each case changes one thing in a copy of it. Only a
// disc known to be blank (1) gets -Z by its state; 0 and the unknown -1 both get -M, which does
// not start the disc afresh.
TEST(DvdWriterArgsTest, NewDiscOrFurtherSessionAndTheTargets) {
    DvdWriter::WriteArgs files;
    files.rawDevice = "/dev/dvd";
    files.blank = 0;
    EXPECT_EQ(writeLine(files), (Args{"-M", "/dev/dvd", "-use-the-force-luke=notray"}));

    // Formatting, a blanked TOC, an image and a copy all start the disc anew with -Z although
    // blank stays 0 here. The first two also add "tty" to the tool's own option. An image or a
    // source drive is joined to the device with "=" in one argument.
    struct Case {
        const char* what;
        void (*change)(DvdWriter::WriteArgs&);
        Args expected;
    } cases[] = {
        {"blank disc", [](DvdWriter::WriteArgs& a) { a.blank = 1; }, {"-Z", "/dev/dvd", "-use-the-force-luke=notray"}},
        {"unknown disc",
         [](DvdWriter::WriteArgs& a) { a.blank = -1; },
         {"-M", "/dev/dvd", "-use-the-force-luke=notray"}},
        {"format",
         [](DvdWriter::WriteArgs& a) { a.format = true; },
         {"-Z", "/dev/dvd", "-use-the-force-luke=notray,tty"}},
        {"blank TOC",
         [](DvdWriter::WriteArgs& a) { a.blankTOC = true; },
         {"-Z", "/dev/dvd", "-use-the-force-luke=notray,tty"}},
        {"image",
         [](DvdWriter::WriteArgs& a) {
             a.source = DvdWriter::IMAGE;
             a.imageTrack = "/spool/s1/track001.iso";
         },
         {"-Z", "/dev/dvd=/spool/s1/track001.iso", "-use-the-force-luke=notray"}},
        {"copy",
         [](DvdWriter::WriteArgs& a) {
             a.source = DvdWriter::COPY;
             a.copySource = "/dev/sr1";
         },
         {"-Z", "/dev/dvd=/dev/sr1", "-use-the-force-luke=notray"}},
        {"laser off, overburn, speed, video",
         [](DvdWriter::WriteArgs& a) {
             // The laser can be turned off in two ways, by laserOff or by clearing laser as in the
             // last case, and both end in the same -dry-run. The order of the options is compared
             // too.
             a.laserOff = true;
             a.overburn = true;
             a.speed = 4;
             a.dvdVideo = true;
         },
         {"-M", "/dev/dvd", "-use-the-force-luke=notray", "-dry-run", "-overburn", "-speed=4", "-dvd-video"}},
        {"laser keyword off",
         [](DvdWriter::WriteArgs& a) { a.laser = false; },
         {"-M", "/dev/dvd", "-use-the-force-luke=notray", "-dry-run"}},
    };
    for (const Case& c : cases) {
        // A new copy for each case, as a change left in place would show up in the command lines
        // of all later cases.
        DvdWriter::WriteArgs args = files;
        c.change(args);
        EXPECT_EQ(writeLine(args), c.expected) << c.what;
    }
}

// The fast mode writes a new file system from the directory it is given, whose trailing slash is
// dropped. The mode "all" ignores the directory and fills the disc from /dev/zero. A speed of 0
// adds no -speed option.
TEST(DvdWriterArgsTest, BlankModes) {
    Process fast("growisofs");
    DvdWriter::addBlankArgs(fast, "fast", "/dev/dvd", "/tmp/Spindrake-abc/", false, 0);
    EXPECT_EQ(argumentsOf(fast), (Args{"-Z", "/dev/dvd", "/tmp/Spindrake-abc", "-use-the-force-luke"}));
    Process all("growisofs");
    DvdWriter::addBlankArgs(all, "all", "/dev/dvd", "/tmp/Spindrake-abc", true, 2);
    EXPECT_EQ(argumentsOf(all), (Args{"-Z", "/dev/dvd=/dev/zero", "-use-the-force-luke", "-dry-run", "-speed=2"}));
}

// The directory counts in capitals or in small letters, and with or without a slash at the end of
// the path. A plain file of that name does not make a video disc.
TEST(DvdWriterArgsTest, VideoDirectoryInEitherCase) {
    TempDir dir("dvd");
    dir.mkdir("upper");
    dir.mkdir("upper/VIDEO_TS");
    dir.mkdir("lower");
    dir.mkdir("lower/video_ts");
    dir.mkdir("none");
    dir.write("none/VIDEO_TS", "a file, not a directory");
    EXPECT_TRUE(DvdWriter::hasVideoDirectory(dir / "upper/"));
    EXPECT_TRUE(DvdWriter::hasVideoDirectory(dir / "lower"));
    EXPECT_FALSE(DvdWriter::hasVideoDirectory(dir / "none"));
}

// The same CopyArgs go to both tools, so the two lists show how each setting is worded for cdrdao
// and for cdrecord. The first pair is the bare minimum, the second has the optional settings
// turned on.
TEST(CdCopierArgsTest, CopyCommandLines) {
    CdCopier::CopyArgs args;
    args.defaultSpeed = 8;
    args.sourceAddress = "0,0,0";
    args.sourceRawDevice = "/dev/sr0";
    args.writerAddress = "0,1,0";

    Process cdrdao("cdrdao");
    CdCopier::addCdrdaoArgs(cdrdao, args);
    // No speed was chosen, so the default of 8 is used; the second pair sets speed to 4, which
    // then wins over the default.
    EXPECT_EQ(argumentsOf(cdrdao), (Args{"copy", "-n", "--on-the-fly", "--speed", "8", "-v", "2", "--source-device",
                                         "0,0,0", "--device", "0,1,0"}));
    Process recorder("cdrecord");
    CdCopier::addCdrecordArgs(recorder, args);
    EXPECT_EQ(argumentsOf(recorder), (Args{"-multi", "speed=8", "-v", "-isosize", "/dev/sr0"}));

    // The text is split at its blank into two arguments. They come first for cdrecord, but after
    // the copy command and its fixed options for cdrdao.
    args.toolArgs = "--paranoia-mode 0";
    args.laserOff = true;
    args.speed = 4;
    // Only cdrecord's list shows burnfree, the grace time and the closed disc, which is told by
    // -multi being left out. The burnfree option appears here with both flags set, the wish and
    // the writer's ability.
    args.useBurnFree = true;
    args.burnFreeCapable = true;
    args.gracetime = 3;
    args.closeDisc = true;
    Process cdrdao2("cdrdao");
    CdCopier::addCdrdaoArgs(cdrdao2, args);
    EXPECT_EQ(argumentsOf(cdrdao2), (Args{"copy", "-n", "--on-the-fly", "--paranoia-mode", "0", "--simulate", "--speed",
                                          "4", "-v", "2", "--source-device", "0,0,0", "--device", "0,1,0"}));
    Process recorder2("cdrecord");
    CdCopier::addCdrecordArgs(recorder2, args);
    EXPECT_EQ(argumentsOf(recorder2), (Args{"--paranoia-mode", "0", "driveropts=burnfree", "-dummy", "gracetime=3",
                                            "speed=4", "-v", "-isosize", "/dev/sr0"}));
}

// ---------------------------------------------------------------- media

WriterQueues::Speeds writes(std::initializer_list<const char*> types) {
    // Makes one writer's row of the speed table: all columns start at zero, and a 4 marks each
    // medium named. Column 0 is filled too, and the row of plain CD types below proves that it
    // adds no DVD medium to the list.
    WriterQueues::Speeds speeds{};
    speeds[0] = 1;
    for (const char* t : types) speeds[WriterQueues::speedColumn(t)] = 4;
    return speeds;
}

// The result is the union over all writers, with each medium named once. Its order is fixed and
// does not follow the table: the last case asks for DVD+R DL, DVD-RAM and DVD-RW and gets them the
// other way round.
TEST(DvdMediaTest, SupportedMediaInTheirOrderOnce) {
    EXPECT_EQ(DVDplusRW::supportedMedia({writes({"DVD-R", "DVD+R"}), writes({"DVD-R", "DVD+RW"})}),
              "DVD-R, DVD+R, DVD+RW");
    EXPECT_EQ(DVDplusRW::supportedMedia({writes({"CD-R", "CD-RW"})}), "");
    EXPECT_EQ(DVDplusRW::supportedMedia({}), "");
    EXPECT_EQ(DVDplusRW::supportedMedia({writes({"DVD+R DL", "DVD-RAM", "DVD-RW"})}), "DVD-RW, DVD-RAM, DVD+R DL");
}

// A plain substring search would find "DVD+R" in "DVD+R DL" and "DVD-R" in "DVD-RW"; entries must
// match from comma to comma. The disc type may be written with an underscore, and clientName turns
// that into the blank the lists use.
TEST(DvdMediaTest, WholeEntriesOnlyAndOneNameForDoubleLayer) {
    struct Case {
        const char* list;
        const char* type;
        bool holds;
    } cases[] = {
        {"DVD+R DL", "DVD+R", false},          {"DVD-RW", "DVD-R", false},
        {"DVD-R, DVD-RW", "DVD-RW", true},     {"DVD+R, DVD+R DL", "DVD+R", true},
        {"DVD+R, DVD+R DL", "DVD+R DL", true}, {"", "DVD-R", false},
    };
    for (const Case& c : cases) EXPECT_EQ(DVDplusRW::listHolds(c.list, c.type), c.holds) << c.list << " / " << c.type;
    EXPECT_EQ(MediumTable::clientName("DVD+R_DL"), "DVD+R DL");
    EXPECT_EQ(MediumTable::clientName("DVD+R DL"), "DVD+R DL");
    EXPECT_EQ(MediumTable::clientName("DVD+R"), "DVD+R");
}

}  // namespace

// ---------------------------------------------------------------- runs of a scripted tool

// A command session with an open spool session, writer 1 held by the
// test's thread with a blank DVD+R, and in place of the DVD writer tool a
// script that prints what the test gives it: the first FAILS runs cannot
// open the drive, the others print LINES and end with RESULT.
class DvdWriterRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp returns from it and also keeps the test body from running, so no test
        // sees a fixture that is only half set up.
        if (::access((SimulatedDrives::binDir() + "/spindrake-vdrive").c_str(), X_OK) != 0)
            GTEST_SKIP() << "the simulated drives are not built";
        std::string tool = root_.dir / "growisofs";
        // The script changes into its own directory to find its control files there. A -version
        // call leaves before anything is logged, so it is not counted. Every other call adds its
        // arguments to "runs", and a third argument that is a directory adds a line with its mode
        // and number of entries. The failure test compares the lines logged so far with "fails":
        // with 2 in it, the first and second runs fail and the third goes on.
        configtest::writeFile(
            tool,
            "#!/bin/sh\n"
            "cd \"$(dirname \"$0\")\"\n"
            "if [ \"$1\" = -version ]; then echo '* growisofs by test, version 7.1,'; exit 0; fi\n"
            "echo \"$*\" >>runs\n"
            "if [ -d \"$3\" ]; then echo \"dir $(stat -c %a \"$3\") $(ls -A \"$3\" | wc -l)\" >>runs; fi\n"
            "if [ $(wc -l <runs) -le $(cat fails) ]; then\n"
            "  echo ':-( unable to open64(\"/dev/dvd\",O_RDONLY): No such device' >&2; exit 1\n"
            "fi\n"
            "echo \"MKISOFS=$MKISOFS\"\n"
            "cat lines\n"
            "if [ -e stall ]; then exec sleep 60; fi\n"
            "exit $(cat result)\n");
        ::chmod(tool.c_str(), 0755);
        // The control files must be there before the script first runs, as it reads them with cat
        // and takes its exit status from one of them.
        script(0, "", 0);
        std::string lines = root_.simulate();
        configtest::writeFile(root_.configFile(), lines + "growisofsSimulationPath " + tool + "\n");
        configtest::writeFile(root_.etc() + "/password", "set before\n");
        // Loading comes after the configuration file is complete, and the server is built only
        // after that, with device 0 already pointing at the missing drive.
        config_ = Config::load(root_.configFile());
        // no drive at all: the simulated formatter finds none there
        rawDevice_ = root_.dir / "no-drive";
        config_->device(0).rawDevice = rawDevice_;
        log_ = std::make_unique<LogCapture>(4);
        served_.emplace(*config_);
        server().setShowImageToolOutput(true);
        // A blank disc of a write-once type goes straight to the writer tool. The rewritable type
        // that one test sets instead brings in the format step.
        medium().typeName = "DVD+R";
        medium().blank = 1;
        // The file has five bytes and the script never opens it, so all sizes and percentages the
        // tests expect come from the lines the script prints.
        std::string image = server().session()->dir().str() + "/track001.iso";
        configtest::writeFile(image, "image");
        server().job().setTracks({image});
    }

    // Sets up the next runs but does not empty "runs" or remove "stall". A second call within a
    // test therefore goes on counting from the earlier runs, which matters as soon as fails is not
    // 0.
    void script(int fails, const std::string& lines, int result) {
        configtest::writeFile(root_.dir / "fails", std::to_string(fails) + "\n");
        configtest::writeFile(root_.dir / "lines", lines);
        configtest::writeFile(root_.dir / "result", std::to_string(result) + "\n");
    }
    // One line stands for one run only as long as the tool's third argument is no directory. That
    // holds for image writes; a fast blank logs two lines.
    int runs() const {
        std::string text = configtest::readFile(root_.dir / "runs");
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    // Each call makes a new DvdWriter on the same server and medium record. The answer is the
    // message of the exception, or "<no exception>" when the write went through.
    std::string write() {
        return thrownMessage([&] { DvdWriter(server()).writeDVD(DvdWriter::IMAGE); });
    }
    ServerPro& server() const { return served_->server(); }
    MediumInfo& medium() { return served_->medium(); }

    // Members are destroyed from the last to the first, so the server and its session go while the
    // log capture and the temporary directory still exist.
    configtest::ConfigRoot root_;
    Config* config_ = nullptr;
    std::string rawDevice_;
    std::unique_ptr<LogCapture> log_;
    std::optional<enginetest::ServerWithSession> served_;
};

TEST_F(DvdWriterRunTest, TwoRunsThatCannotOpenTheDriveAreRepeated) {
    // One block of 2,048 bytes is written, so the capacity hint ends in (2,295,104 - 1) * 2 =
    // 4,590,206 KB. The MKISOFS line expected below is the script's echo of its environment, which
    // shows that the writer tells the tool where the image program is.
    script(2, "   2048/2048 (100.0%) @1.0x\n/dev/dvd: writing lead-out\n", 0);
    EXPECT_EQ(write(), "<no exception>");
    EXPECT_EQ(runs(), 3);
    std::string replies = served_->received();
    EXPECT_NE(replies.find("MKISOFS MKISOFS=/usr/bin/genisoimage\n"), std::string::npos) << replies;
    EXPECT_NE(replies.find("HINT percentDone 100.000000\n"), std::string::npos) << replies;
    EXPECT_NE(replies.find("HINT fixating\n"), std::string::npos) << replies;
    EXPECT_NE(replies.find("HINT capacity 4590208 4590208 4590206\n"), std::string::npos) << replies;
}

// An image of 6 GB, too big for a single-layer DVD, fits a double-layer
// one: the disc is sized by its type, so the write on a DVD+R DL ends with
// room left on the disc, while on a DVD+R the tool's refusal ends the job
// in its own words.
TEST_F(DvdWriterRunTest, ADoubleLayerDiscIsSizedAsSuch) {
    // The byte counts are beyond 32 bits, and 6,000,000,000 / 2,048 = 2,929,687.5 is cut to whole
    // blocks. What is left is (4,173,824 - 2,929,687) * 2 = 2,488,274 KB.
    const char* const kWritten = "6000000000/6000000000 (100.0%) @1.0x\n/dev/dvd: closing session\n";
    medium().typeName = "DVD+R_DL";
    script(0, kWritten, 0);
    EXPECT_EQ(write(), "<no exception>");
    std::string replies = served_->received();
    // 4,173,824 blocks, 2,929,687 of them written
    EXPECT_NE(replies.find("HINT capacity 8347648 8347648 2488274\n"), std::string::npos) << replies;

    medium().typeName = "DVD+R";
    script(0,
           ":-( /dev/dvd: 2295104 blocks are free, 2929688 to be written!\n"
           ":-( write failed: media is too small, aborting...\n",
           1);
    EXPECT_EQ(write(), ":-( write failed: media is too small, aborting...");
}

// Three tries are the limit. The script's message names /dev/dvd, but the failure names the
// configured device.
TEST_F(DvdWriterRunTest, ThirdRunThatCannotOpenTheDriveFails) {
    script(3, "", 0);
    EXPECT_EQ(write(), "unable to open " + rawDevice_);
    EXPECT_EQ(runs(), 3);
}

TEST_F(DvdWriterRunTest, ResultsDecideWithTheLastErrorText) {
    // An error text together with result 1 fails the write. Result 255 without one, as in the
    // second half, passes, and only the log keeps the number.
    script(0, ":-( write failed: Input/output error\n", 1);
    EXPECT_EQ(write(), "growisofs [write failed: Input/output error]");
    EXPECT_EQ(runs(), 1) << "only an unopened drive is tried again";

    script(0, "/dev/dvd: flushing cache\n", 255);
    EXPECT_EQ(write(), "<no exception>");
    EXPECT_NE(log_->text().find("result of growisofs = 255"), std::string::npos) << log_->text();
}

// A tool that stays silent is ended at its limit; one ended in its
// lead-out has not finished its disc either.
TEST_F(DvdWriterRunTest, AToolEndedByTheTimeOutHasFailed) {
    struct Case {
        const char* lines;
        const char* failure;
    } cases[] = {
        {"   1024/2048 ( 50.0%) @1.0x\n", "growisofs timeout"},
        {"   2048/2048 (100.0%) @1.0x\n/dev/dvd: writing lead-out\n", "growisofs timeout during the lead-out"},
    };
    // With this file present the script prints its lines and then sleeps for a minute, so the
    // result file is never reached. The exec lets the sleep take over the tool's own process.
    configtest::writeFile(root_.dir / "stall", "");
    ToolTimeouts::Override limits(enginetest::shortToolTimeouts());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        script(0, c.lines, 0);
        HungToolWatch watch;
        EXPECT_EQ(write(), c.failure);
        EXPECT_FALSE(watch.fired()) << "the write waited for the hung tool";
    }
    // An exit status goes no higher than 255, so this number cannot have come from the script; it
    // marks a run that was ended from outside.
    EXPECT_NE(log_->text().find("result of growisofs = 1015"), std::string::npos) << log_->text();
}

TEST_F(DvdWriterRunTest, BlankRewritableDiscIsFormattedFirst) {
    medium().typeName = "DVD-RW";
    // dvd+rw-format is the simulated one: the image path does not exist,
    // so the format fails, which only the log tells
    script(0, "", 0);
    EXPECT_EQ(write(), "<no exception>");
    std::string replies = served_->received();
    EXPECT_NE(replies.find("HINT dvd-format started\n"), std::string::npos) << replies;
    EXPECT_LT(replies.find("HINT dvd-format started\n"), replies.find("HINT growisofs started\n"));
    EXPECT_NE(configtest::readFile(root_.dir / "runs").find("-Z " + rawDevice_ + "=/"), std::string::npos);
}

// Covers the fast blank first, then two runs of the full one. The directory for the fast blank
// must be made below TMPDIR, be open to its owner only, be empty while the tool reads it and be
// gone afterwards.
TEST_F(DvdWriterRunTest, BlankWritesAnEmptyFileSystemFromAPrivateDirectory) {
    std::string tmp = root_.dir.mkdir("tmp");
    root_.env.set("TMPDIR", tmp);
    server().options().medium = "DVD+RW";
    script(0, "   1048576/2097152 ( 50.0%) @1.0x\n", 0);
    EXPECT_EQ(thrownMessage([&] { DvdWriter(server()).run_cdrecordBlank("fast"); }), "<no exception>");
    std::string runs = configtest::readFile(root_.dir / "runs");
    EXPECT_EQ(runs.compare(0, ("-Z " + rawDevice_ + " " + tmp + "/Spindrake-").size(),
                           "-Z " + rawDevice_ + " " + tmp + "/Spindrake-"),
              0)
        << runs;
    // The line break right after the option shows that no -dry-run or -speed followed. "700 0" is
    // the mode and the number of entries the script saw during the run.
    EXPECT_NE(runs.find(" -use-the-force-luke\ndir 700 0\n"), std::string::npos) << runs;
    // rmdir takes only an empty directory, so its success proves that nothing was left below it.
    // TMPDIR names a missing directory from here on, and the full blanks below, which read
    // /dev/zero, go through without it.
    EXPECT_EQ(::rmdir(tmp.c_str()), 0) << "the directory was removed after the run";
    EXPECT_NE(served_->received().find("HINT percentDone 50.000000\n"), std::string::npos);

    script(0, "", 0);
    EXPECT_EQ(thrownMessage([&] { DvdWriter(server()).run_cdrecordBlank("all"); }), "<no exception>");
    EXPECT_NE(configtest::readFile(root_.dir / "runs").find("-Z " + rawDevice_ + "=/dev/zero -use-the-force-luke\n"),
              std::string::npos);
    script(0, "", 1);
    EXPECT_EQ(thrownMessage([&] { DvdWriter(server()).run_cdrecordBlank("all"); }), "growisofs failed");
}
