// SPDX-License-Identifier: GPL-2.0-or-later
// The virtual drives driven through their simulated tools, with the real
// image tool and ISO reader checking what was "burned".
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tools/VirtualDriveFixture.h"

using simtest::Result;
using simtest::run;
using simtest::tool;

namespace {

// Runs the simulated burning tools against virtual drives and checks their output, exit status,
// the drive's state file and, through the real ISO reader, the files on the medium. The fixture
// creates drives, source trees and images; record() sends a command to the simulated recorder and
// list() reads the result back. A drive keeps its medium and settings between tool runs, so the
// steps in a test build on each other and their order matters. An empty "tracks=" line in the
// state stands for a medium that holds nothing.
class VirtualDriveTest : public simtest::VirtualDriveFixture {
protected:
    Result record(const std::string& disc, std::vector<std::string> args) {
        std::vector<std::string> argv{tool("cdrecord-dummy"), "dev=" + disc, "gracetime=0"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv);
    }

    // The session argument is the block at which the session starts, not its ordinal number. With
    // 0 the reader gets no -T and starts from the beginning of the disc.
    Result list(const std::string& disc, long session = 0) {
        std::vector<std::string> argv{"isoinfo", "-i", disc, "-R", "-f"};
        if (session > 0) {
            argv.push_back("-T");
            argv.push_back(std::to_string(session));
        }
        return run(argv);
    }
};

TEST_F(VirtualDriveTest, WrittenImageReadsBackWithTheSameFiles) {
    std::string disc = drive("cd", "CD-R");
    std::string iso = image(files("src", {{"a.txt", "alpha"}, {"dir/b.txt", "beta"}}), "s1.iso");
    Result write = record(disc, {"-v", "-multi", "speed=16", "-data", iso});
    ASSERT_EQ(0, write.status) << write.output;
    // The message is computed from the image size: an image of 200 blocks would leave 359849 - 200
    // = 359649 remaining.
    EXPECT_TRUE(write.has("Blocks total: 359849 Blocks current: 359849 Blocks remaining: " +
                          std::to_string(359849 - blocksOf(iso))));
    EXPECT_TRUE(write.has("Starting to write CD/DVD at speed 16 in real TAO mode for multi session."));
    EXPECT_TRUE(write.has("Last chance to quit"));
    // The image is smaller than one megabyte, so both the written and the total amount are shown
    // as 0.
    EXPECT_TRUE(write.has("Track 01:    0 of    0 MB written (fifo 100%"));
    EXPECT_TRUE(write.has("Fixating..."));
    EXPECT_TRUE(write.has("Fixating time:"));

    Result listing = list(disc);
    EXPECT_TRUE(listing.has("/a.txt")) << listing.output;
    EXPECT_TRUE(listing.has("/dir/b.txt")) << listing.output;

    Result toc = record(disc, {"-toc"});
    EXPECT_EQ(0, toc.status);
    // The table of contents is asked for in a separate run, so the track at block 0 must have been
    // kept by the drive and not just reported by the write.
    EXPECT_TRUE(toc.has("track:   1 lba:         0"));
    EXPECT_TRUE(toc.has("Driver flags   : MMC-3 SWABAUDIO BURNFREE"));
}

TEST_F(VirtualDriveTest, SecondSessionOnTheFlyListsTheFilesOfBoth) {
    std::string disc = drive("cd", "CD-R");
    std::string first = image(files("one", {{"first.txt", "1"}}), "one.iso");
    ASSERT_EQ(0, record(disc, {"-multi", "-data", first}).status);
    // The next session starts 11400 blocks after the end of the first. For an image of 200 blocks,
    // -msinfo would print "0,11600": the start of the last session and the next writable block.
    long next = blocksOf(first) + 11400;
    Result msinfo = record(disc, {"-msinfo"});
    ASSERT_EQ(0, msinfo.status);
    EXPECT_EQ("0," + std::to_string(next) + "\n", msinfo.output);

    std::string second = files("two", {{"second.txt", std::string(3 * 1024 * 1024, 'x')}});
    // The -C pair tells the image tool where the last session starts and where the new one will
    // be, so that block addresses in the new tree are right. -M names the disc from which it takes
    // over the earlier files.
    std::vector<std::string> mkisofs{"genisoimage", "-quiet", "-R",  "-J", "-C", "0," + std::to_string(next),
                                     "-M",          disc,     second};
    std::vector<std::string> measure = mkisofs;
    // The option goes right after the program name, leaving the other arguments alike, so the size
    // measured is that of the image piped below.
    measure.insert(measure.begin() + 1, "-print-size");
    Result size = run(measure);
    ASSERT_EQ(0, size.status) << size.output;
    // Anything printed before the first digit is skipped; the number is the image size in blocks.
    long sectors = std::stol(size.output.substr(size.output.find_first_of("0123456789")));
    // The recorder reads from a pipe and cannot learn the size from it, so the measured size is
    // passed as tsize, with "s" for sectors. In cdrecord, -waiti holds off opening the drive until
    // input arrives, which lets the image tool read the old session first.
    Result write = simtest::pipeline(mkisofs, {tool("cdrecord-dummy"), "dev=" + disc, "gracetime=0", "-multi",
                                               "tsize=" + std::to_string(sectors) + "s", "-waiti", "-data", "-"});
    ASSERT_EQ(0, write.status) << write.output;
    EXPECT_TRUE(write.has("Track 02:    3 of    3 MB written"));

    // Reading from the second session's start must show first.txt too, although its data lies in
    // the first session; that works only if the new directory tree took over the old one.
    Result listing = list(disc, next);
    EXPECT_TRUE(listing.has("/first.txt")) << listing.output;
    EXPECT_TRUE(listing.has("/second.txt")) << listing.output;
    // The same gap follows the second session, so the next address is its start plus its size plus
    // 11400.
    EXPECT_EQ(std::to_string(next) + "," + std::to_string(next + sectors + 11400) + "\n",
              record(disc, {"-msinfo"}).output);
}

TEST_F(VirtualDriveTest, MultiSessionQueryNeedsAnOpenWrittenDisc) {
    std::string disc = drive("cd", "CD-RW");
    // Two different failures are told apart: a blank disc has no session to report, while a disc
    // written without -multi is closed and has no next writable address. Both end with status 255.
    Result blank = record(disc, {"-msinfo"});
    EXPECT_EQ(255, blank.status);
    EXPECT_TRUE(blank.has("Cannot read session offset"));

    ASSERT_EQ(0, record(disc, {"-data", image(files("src", {{"a", "a"}}), "a.iso")}).status);
    Result closed = record(disc, {"-msinfo"});
    EXPECT_EQ(255, closed.status);
    EXPECT_TRUE(closed.has("Cannot read first writable address"));

    // A rewritable disc is blanked back into service; a dummy write changes nothing.
    Result erase = record(disc, {"blank=fast", "-v"});
    ASSERT_EQ(0, erase.status) << erase.output;
    EXPECT_TRUE(erase.has("Blanking PMA, TOC, pregap"));
    // The image made for the first write is used again. The dummy write succeeds, yet the disc
    // must still have no table of contents afterwards.
    ASSERT_EQ(0, record(disc, {"-dummy", "-data", path("a.iso")}).status);
    EXPECT_TRUE(record(disc, {"-toc"}).has("Cannot read TOC header"));
}

TEST_F(VirtualDriveTest, PowerCalibrationErrorFailsOnlyTheFirstWrite) {
    std::string disc = drive("cd", "CD-R");
    set(disc, "failPowerCalibration=1");
    std::string iso = image(files("src", {{"a.txt", "alpha"}}), "a.iso");
    // The setting is given once and covers one write. The failure must leave no track behind, so
    // the same command on the same medium can succeed next without any reset.
    Result failed = record(disc, {"-multi", "-data", iso});
    EXPECT_EQ(255, failed.status);
    EXPECT_TRUE(failed.has("CDB:  54 01"));
    EXPECT_TRUE(failed.has("Sense Code: 0x73 Qual 0x03 (power calibration area error)")) << failed.output;
    EXPECT_TRUE(state(disc).find("tracks=\n") != std::string::npos);

    Result again = record(disc, {"-multi", "-data", iso});
    EXPECT_EQ(0, again.status) << again.output;
    EXPECT_TRUE(list(disc).has("/a.txt"));
}

TEST_F(VirtualDriveTest, FaultSwitchesMakeTheDriveMisbehave) {
    std::string iso = image(files("src", {{"a.txt", std::string(300000, 'a')}}), "a.iso");
    // Each case pairs a drive setting with the recorder arguments that bring it out and the text
    // expected from it. The device fault needs only an inquiry, the other two need a write.
    struct Case {
        const char* setting;
        std::vector<std::string> args;
        const char* text;
    } cases[] = {
        {"failWriteSense=1", {"-data", iso}, "Sense Code: 0x0C Qual 0x00 (write error)"},
        {"failNoSuchDevice=1", {"-inq"}, "No such device or address. Cannot send SCSI cmd via ioctl"},
        {"mayNotFit=yes", {"-multi", "-data", iso}, "WARNING: Data may not fit on current disk."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // A new drive for each case keeps one fault from showing up in the next, and its blank
        // medium makes the empty track list at the end meaningful.
        std::string disc = drive(std::string("cd-") + c.setting, "CD-R");
        set(disc, c.setting);
        Result failed = record(disc, c.args);
        EXPECT_EQ(255, failed.status);
        EXPECT_TRUE(failed.has(c.text)) << failed.output;
        EXPECT_TRUE(state(disc).find("tracks=\n") != std::string::npos);
    }
    // A medium that is too small fits only with -overburn, up to its physical end.
    std::string small = drive("small", "CD-R", {"capacity=" + std::to_string(blocksOf(iso) - 3)});
    EXPECT_TRUE(record(small, {"-data", iso}).has("may not fit on current disk"));
    EXPECT_EQ(0, record(small, {"-overburn", "-data", iso}).status);
}

TEST_F(VirtualDriveTest, PresenceCheckReportsTrayAndMedium) {
    std::string disc = drive("cd", "CD-R");
    Result ready = record(disc, {"-inq", "-V"});
    EXPECT_EQ(0, ready.status);
    EXPECT_TRUE(ready.has("Vendor_info    : 'SPNDRK  '"));
    EXPECT_TRUE(ready.has("CDB:  00 00 00 00 00 00\ncmd finished"));

    // Ejecting through the recorder opens the tray but leaves the disc on it. The separate drive
    // tool below takes the disc away; only then does closing the tray give the "tray closed"
    // answer without a medium.
    ASSERT_EQ(0, record(disc, {"-eject"}).status);
    Result open = record(disc, {"-inq", "-V"});
    EXPECT_TRUE(open.has("Sense Code: 0x3A Qual 0x02 (medium not present - tray open)")) << open.output;
    EXPECT_TRUE(open.has("Mode Sense Data 00 1E 71"));

    ASSERT_EQ(0, run({tool("spindrake-vdrive"), "eject", disc}).status);
    ASSERT_EQ(0, run({tool("spindrake-vdrive"), "tray", disc, "close"}).status);
    EXPECT_TRUE(record(disc, {"-inq", "-V"}).has("Sense Code: 0x3A Qual 0x01 (medium not present - tray closed)"));
    EXPECT_TRUE(record(disc, {"-atip"}).has("No disk / Wrong disk!"));

    ASSERT_EQ(0, run({tool("spindrake-vdrive"), "insert", disc, "CD-RW"}).status);
    set(disc, "notReadyPolls=1");
    // One poll is set to find the drive not ready. This inquiry uses it up, so the next one must
    // run without a sense code.
    EXPECT_TRUE(record(disc, {"-inq", "-V"}).has("Sense Code: 0x04 Qual 0x01"));
    Result atip = record(disc, {"-inq", "-V"});
    EXPECT_FALSE(atip.has("Sense Code"));
    EXPECT_TRUE(record(disc, {"-atip"}).has("  Is erasable"));
}

TEST_F(VirtualDriveTest, AutoloadSwapsInAFreshMediumAndKeepsTheWrittenOne) {
    std::string disc = drive("cd", "CD-R");
    ASSERT_EQ(0, run({tool("spindrake-vdrive"), "autoload", disc, "CD-RW"}).status);
    // The write ends with the tray open. Loading with the recorder's own -load must bring back the
    // written disc, not the medium set for autoload.
    ASSERT_EQ(0, record(disc, {"-eject", "-data", image(files("src", {{"copy.txt", "c"}}), "c.iso")}).status);
    // The drive's own load keeps the disc (as before verifying it) ...
    ASSERT_EQ(0, record(disc, {"-load"}).status);
    EXPECT_TRUE(list(disc).has("/copy.txt"));
    // ... while the operator, finding the tray open, swaps in a blank medium.
    ASSERT_EQ(0, record(disc, {"-eject"}).status);
    // The swap happens when this inquiry finds the tray open: it already reports a medium, now the
    // blank CD-RW. The written disc is kept under the drive's path with ".taken-1" added and can
    // still be listed there.
    Result poll = record(disc, {"-inq", "-V"});
    EXPECT_FALSE(poll.has("Sense Code")) << poll.output;
    EXPECT_TRUE(record(disc, {"-toc"}).has("Cannot read TOC header"));
    EXPECT_TRUE(state(disc).find("medium=CD-RW\n") != std::string::npos);
    EXPECT_TRUE(list(disc + ".taken-1").has("/copy.txt"));
}

TEST_F(VirtualDriveTest, CorruptStateOrDiscFileGivesAClearError) {
    struct Case {
        const char* name;
        const char* line;
    } cases[] = {
        {"bad-number", "cdSpeed=fast"},   {"unknown-key", "colour=blue"}, {"no-value", "just text"},
        {"bad-track", "tracks=1:data:0"}, {"bad-exit", "quietExit=256"},  {"bad-autoload", "autoload=always"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string disc = drive(c.name, "CD-R");
        std::string text = state(disc);
        // The key is the part before "=". For "just text" there is none, so the whole line serves
        // as the key and matches nothing in the state.
        std::string key = std::string(c.line).substr(0, std::string(c.line).find('='));
        std::string::size_type at = text.find("\n" + key + "=");
        // The old line for the key is removed up to and including its newline, so the error comes
        // from the bad value and not from the key appearing twice. Searching from a newline keeps
        // the key from matching in the middle of a line.
        if (at != std::string::npos) text.erase(at + 1, text.find('\n', at + 1) - at);
        std::ofstream(disc + ".state") << text << c.line << "\n";
        Result result = record(disc, {"-toc"});
        EXPECT_EQ(255, result.status);
        EXPECT_TRUE(result.has("corrupt state file " + disc + ".state")) << result.output;
    }
    std::string disc = drive("short", "CD-R");
    ASSERT_EQ(0, record(disc, {"-data", image(files("src", {{"a", "a"}}), "a.iso")}).status);
    // The state file still describes the written track, but the disc file is cut to two blocks of
    // 2048 bytes. The error must therefore name the disc file, not the state file.
    truncate(disc.c_str(), 4096);
    Result result = record(disc, {"-msinfo"});
    EXPECT_EQ(255, result.status);
    EXPECT_TRUE(result.has("corrupt disc file " + disc)) << result.output;
}

TEST_F(VirtualDriveTest, ToolsRejectArgumentsTheyDoNotUnderstand) {
    std::string disc = drive("cd", "DVD+RW");
    // The lists cover unknown options, values that cannot be read, a range that runs backwards,
    // missing or surplus arguments, an unknown medium type and a drive that was not created. A
    // tool must fail and also print something.
    std::vector<std::vector<std::string>> cases = {
        {tool("cdrecord-dummy"), "dev=" + disc, "-frobnicate"},
        {tool("cdrecord-dummy"), "dev=" + disc, "speed=fast", "-toc"},
        {tool("cdrecord-dummy"), "dev=" + disc, "blank=everything"},
        {tool("cdrecord-dummy"), "-toc"},
        {tool("sim-cdrecord"), "dev=" + disc},
        {tool("sim-readcd"), "dev=" + disc, "sectors=9-1", "f=-"},
        {tool("sim-readcd"), "dev=" + disc},
        {tool("cdrdao-dummy"), "copy", "--device", disc},
        {tool("cdrdao-dummy"), "read-cd", "--device", disc},
        {tool("growisofs-dummy"), "-R", "-J", "."},
        {tool("growisofs-dummy"), "-Z", disc + "=/dev/zero", "-R"},
        {tool("growisofs-dummy"), "-Z", disc, "-use-the-force-luke=jedi", "."},
        {tool("dvd+rw-format-dummy"), "-wipe", disc},
        {tool("sim-dvd+rw-mediainfo"), disc, disc},
        {tool("spindrake-vdrive"), "insert", disc, "LP"},
        {tool("cdrecord-dummy"), "dev=" + path("nothing"), "-inq"},
    };
    for (const auto& argv : cases) {
        std::string line;
        for (const std::string& a : argv) line += a + " ";
        SCOPED_TRACE(line);
        Result result = run(argv);
        EXPECT_NE(0, result.status);
        EXPECT_FALSE(result.output.empty());
    }
    // The cases share one drive, so this single check shows that none of the rejected commands
    // wrote to its medium.
    EXPECT_TRUE(state(disc).find("tracks=\n") != std::string::npos);
}

TEST_F(VirtualDriveTest, VersionAndHelpLinesSuitTheToolChecks) {
    Result recorder = run({tool("cdrecord-dummy"), "-version"});
    EXPECT_EQ(0, recorder.status);
    // A position of 0 means the output has to begin with this text, not merely contain it. The
    // growisofs line below is held to the same rule.
    EXPECT_EQ(0u, recorder.output.find("Cdrecord-Sim 2.01.01 "));
    EXPECT_EQ(std::string::npos, recorder.output.find("dvd"));
    Result help = run({tool("cdrecord-dummy"), "-help"});
    EXPECT_TRUE(help.has("gracetime=#"));
    EXPECT_TRUE(help.has("-tao"));
    Result dvd = run({tool("growisofs-dummy"), "-version"});
    EXPECT_EQ(0u, dvd.output.find("* growisofs by "));
    EXPECT_TRUE(dvd.has(", version 7.1,"));
}

TEST_F(VirtualDriveTest, DvdWriterAddsSessionsThroughTheImageTool) {
    std::string disc = drive("dvd", "DVD+RW");
    Result info = run({tool("sim-dvd+rw-mediainfo"), disc});
    EXPECT_TRUE(info.has("Mounted Media:         1Ah, DVD+RW"));
    EXPECT_TRUE(info.has("Disc status:           blank"));

    Result format = run({tool("dvd+rw-format-dummy"), disc});
    EXPECT_EQ(0, format.status);
    EXPECT_TRUE(format.has("* formatting 100.0%"));

    // The writer starts the image tool itself and takes its name from this variable, so runs that
    // build an image are given it. The /dev/zero run below builds none and goes without.
    std::vector<std::string> env{"MKISOFS=genisoimage"};
    std::string one = files("one", {{"one.txt", "1"}});
    // With -Z a first session is written, and "notray" suppresses the tray reload. The -M run
    // below adds to it without that word, so there the reload message must appear.
    Result first = run({tool("growisofs-dummy"), "-Z", disc, "-use-the-force-luke=notray", "-R", "-J", one}, env);
    ASSERT_EQ(0, first.status) << first.output;
    EXPECT_TRUE(first.has(" (  0.0%) @"));
    EXPECT_TRUE(first.has("writing lead-out"));
    EXPECT_FALSE(first.has("reloading tray"));

    std::string two = files("two", {{"two.txt", std::string(2 * 1024 * 1024, '2')}});
    Result second = run({tool("growisofs-dummy"), "-M", disc, "-use-the-force-luke", "-R", "-J", two}, env);
    ASSERT_EQ(0, second.status) << second.output;
    EXPECT_TRUE(second.has("genisoimage -C 0,"));
    EXPECT_TRUE(second.has(" extents written"));
    EXPECT_TRUE(second.has("reloading tray"));

    // No session start is given, so the tree found from the beginning of the disc must already
    // list the files of both sessions.
    Result listing = list(disc);
    EXPECT_TRUE(listing.has("/one.txt")) << listing.output;
    EXPECT_TRUE(listing.has("/two.txt")) << listing.output;
    EXPECT_TRUE(run({tool("sim-dvd+rw-mediainfo"), disc}).has("Disc status:           complete"));
    EXPECT_TRUE(run({tool("cdrecord-dummy"), "dev=" + disc, "-toc"}).has("track:   1 lba:         0"));

    Result blank = run({tool("growisofs-dummy"), "-Z", disc + "=/dev/zero", "-use-the-force-luke"});
    ASSERT_EQ(0, blank.status) << blank.output;
    EXPECT_TRUE(run({tool("sim-dvd+rw-mediainfo"), disc}).has("Disc status:           blank"));

    // Unlike the DVD+RW above, this medium can be written only once: the second -Z with the same
    // arguments must fail.
    std::string once = drive("dvdr", "DVD+R");
    ASSERT_EQ(0, run({tool("growisofs-dummy"), "-Z", once, "-R", one}, env).status);
    Result again = run({tool("growisofs-dummy"), "-Z", once, "-R", one}, env);
    EXPECT_NE(0, again.status);
    EXPECT_TRUE(again.has(":-( "));
}

TEST_F(VirtualDriveTest, CopierAndReaderCopyTheDiscBlockForBlock) {
    std::string iso = image(files("src", {{"master.txt", "master"}}), "m.iso");
    std::string source = drive("master", "CD-R", {"image=" + iso});
    std::string target = drive("dst", "CD-R");
    // The copy is expected to close the target: its files can be listed, but there is no next
    // writable address for another session.
    Result copy = run({tool("cdrdao-dummy"), "copy", "-n", "--on-the-fly", "--speed", "8", "-v", "2", "--source-device",
                       source, "--device", target});
    ASSERT_EQ(0, copy.status) << copy.output;
    EXPECT_TRUE(copy.has(" 1      DATA    4      "));
    EXPECT_TRUE(copy.has("Wrote 0 of 0 MB (Buffer 100%)."));
    EXPECT_TRUE(list(target).has("/master.txt"));
    EXPECT_TRUE(record(target, {"-msinfo"}).has("Cannot read first writable address"));

    long blocks = blocksOf(iso);
    // With "f=-" the blocks go to standard output, which is compared byte for byte, so no messages
    // may be mixed in. The end of the range is exclusive: 0-200 gives blocks 0 to 199.
    Result read = simtest::runOutput(
        {tool("sim-readcd"), "dev=" + target, "speed=8", "sectors=0-" + std::to_string(blocks), "f=-"});
    ASSERT_EQ(0, read.status);
    std::ifstream in(iso, std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The plain comparison keeps a mismatch from printing the binary content of the whole image.
    EXPECT_TRUE(read.output == expected);

    // One block more than the image holds is already out of range, which fixes the end of the
    // readable area exactly.
    Result beyond = run(
        {tool("sim-readcd"), "dev=" + target, "sectors=0-" + std::to_string(blocks + 1), "f=" + path("out.bin")});
    EXPECT_NE(0, beyond.status);
    EXPECT_TRUE(beyond.has("lba out of range"));
}

TEST_F(VirtualDriveTest, BusScanListsTheDrivesNamedInTheEnvironment) {
    std::string disc = drive("cd", "CD-R");
    set(disc, "model=WRITER 52X");
    Result scan = run({tool("cdrecord-dummy"), "-scanbus"}, {"SPINDRAKE_VDRIVES=" + disc});
    EXPECT_EQ(0, scan.status);
    // The vendor is padded with blanks to 8 characters and the model to 16, so "WRITER 52X" is
    // followed by six blanks. The next address has no drive and shows "*".
    EXPECT_TRUE(scan.has("\t0,0,0\t  0) 'SPNDRK  ' 'WRITER 52X      ' '1.00' Removable CD-ROM"));
    EXPECT_TRUE(scan.has("\t0,1,0\t  1) *"));
    // The address 0,0,0 from the scan is used in place of the path, so this run needs the same
    // environment to find the drive. The answers describe the drive, hence DVD support with a CD-R
    // inserted.
    Result capabilities = run({tool("cdrecord-dummy"), "dev=0,0,0", "-prcap"}, {"SPINDRAKE_VDRIVES=" + disc});
    EXPECT_TRUE(capabilities.has("Does write CD-R media"));
    EXPECT_TRUE(capabilities.has("Does read DVD-ROM media"));
    EXPECT_TRUE(capabilities.has("Does write DVD+R/DVD+RW media"));
}

}  // namespace
