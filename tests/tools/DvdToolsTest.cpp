// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated DVD tools and the copy source: DVD writers of every medium,
// growisofs with the real image tool, the formatter, the identifier, a
// reader holding a master, and their fault switches. Discs are read back
// with the real isoinfo and compared with their sources.
#include <chrono>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tools/VirtualDriveFixture.h"

using simtest::Result;
using simtest::run;
using simtest::tool;

namespace {

// Given to each simulated writer as its writes= setting, so it takes any medium a test puts in.
const char* const kAllMedia = "CD-R,CD-RW,DVD-R,DVD-RW,DVD+R,DVD+RW,DVD-RAM,DVD+R_DL";

class DvdToolsTest : public simtest::VirtualDriveFixture {
protected:
    // A DVD writer holding a blank medium of the given type.
    std::string writer(const std::string& name, const std::string& medium) {
        // The medium goes in blank, and the name becomes the drive's file, so writers within one
        // test need different names.
        return drive(name, medium, {}, {std::string("writes=") + kAllMedia});
    }

    // A drive that writes nothing and keeps its master in.
    std::string reader(const std::vector<std::string>& master) {
        // The name is fixed, so a test has one reader at a time, found at path("reader"). The CD
        // copy test removes its files before it makes the next one.
        std::string disc = drive("reader", "", {}, {"model=VIRTUAL DVD-ROM", "writes="});
        std::vector<std::string> insert{"insert", disc};
        // The master is either a medium type with its options or from= with the disc of another
        // drive.
        insert.insert(insert.end(), master.begin(), master.end());
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_EQ(0, vdrive(insert).status);
        // With keep the master is loaded again after an eject, which the copy tests rely on when
        // they open the tray.
        EXPECT_EQ(0, vdrive({"autoload", disc, "keep"}).status);
        return disc;
    }

    Result growisofs(std::vector<std::string> args) {
        // The arguments are taken by value, so the tool can be put in front without touching the
        // caller's list.
        args.insert(args.begin(), tool("growisofs-dummy"));
        // Names the image tool that growisofs has to start, which is why the command it reports
        // begins with genisoimage.
        return run(args, {"MKISOFS=genisoimage"});
    }

    Result mediainfo(const std::string& disc) { return run({tool("sim-dvd+rw-mediainfo"), disc}); }

    // isoinfo -x of one file, from the session starting at block start.
    std::string extract(const std::string& disc, const std::string& file, long start = -1) {
        // With -R isoinfo uses the Rock Ridge names, so files are found as /a.txt and not under
        // their short upper-case ISO names.
        std::vector<std::string> argv{"isoinfo", "-i", disc, "-R", "-x", file};
        // isoinfo looks for the file tree at the start of the disc unless -T gives it the start of
        // a later session.
        if (start >= 0) {
            argv.push_back("-T");
            argv.push_back(std::to_string(start));
        }
        return simtest::runOutput(argv).output;
    }

    static std::string bytes(const std::string& file, long long count = -1) {
        std::string data = contents(file);
        // A negative count takes the whole file. A count beyond its end is no error, substr then
        // gives what there is.
        return count >= 0 ? data.substr(0, static_cast<size_t>(count)) : data;
    }
};

// Each medium type must report its own profile and the free blocks of a real disc. One block is 2
// KB, so 2298496 of them are 4707319808 bytes, the total seen again when a DVD-RW is filled with
// zeros.
TEST_F(DvdToolsTest, EveryDvdMediumShowsItsProfileAndRealCapacity) {
    struct Case {
        const char* type;
        const char* profile;
        long blocks;
    } cases[] = {
        {"DVD-R", "11h, DVD-R Sequential", 2298496},
        {"DVD-RW", "14h, DVD-RW Sequential", 2298496},
        {"DVD+R", "1Bh, DVD+R", 2295104},
        {"DVD+RW", "1Ah, DVD+RW", 2295104},
        {"DVD+R_DL", "2Bh, DVD+R Double Layer", 4173824},
        {"DVD-RAM", "12h, DVD-RAM", 2236704},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Result info = mediainfo(writer(c.type, c.type));
        ASSERT_EQ(0, info.status) << info.output;
        EXPECT_TRUE(info.has(std::string(" Mounted Media:         ") + c.profile + "\n")) << info.output;
        EXPECT_TRUE(info.has(" Disc status:           blank\n"));
        // A blank disc has a single track entry, the one for its free space.
        EXPECT_EQ(1, info.lines(" Track State:"));
        EXPECT_TRUE(info.has(" Free Blocks:           " + std::to_string(c.blocks) + "*2KB\n")) << info.output;
    }
    // A CD in the reader is no error for the identifier.
    Result none = mediainfo(reader({"CD-R"}));
    EXPECT_EQ(0, none.status);
    // The reader must claim no writing at all, or it could be mistaken for a writer. Its write
    // speed is therefore 0 as well.
    Result capabilities = run({tool("cdrecord-dummy"), "dev=" + path("reader"), "-prcap"});
    EXPECT_FALSE(capabilities.has("Does write")) << capabilities.output;
    EXPECT_FALSE(capabilities.has("DVD+")) << capabilities.output;
    EXPECT_TRUE(capabilities.has("Does read DVD-ROM media"));
    EXPECT_TRUE(capabilities.has("Device seems to be: Generic mmc2 DVD-ROM."));
    EXPECT_TRUE(capabilities.has("Maximum write speed:     0 kB/s (CD   0x, DVD  0x)")) << capabilities.output;
}

TEST_F(DvdToolsTest, NewDiscThroughTheImageToolReadsBackWithItsFiles) {
    std::string disc = writer("dvd", "DVD+R");
    // The 17 extra bytes leave the last block partly filled, since 3 MB alone are a multiple of
    // 2048. A mistake with the rest would show up when the file is read back.
    std::string big(3 * 1024 * 1024 + 17, 'b');
    std::string src = files("src", {{"a.txt", "alpha\n"}, {"big.bin", big}});
    Result dry = growisofs({"-Z", disc, "-use-the-force-luke=notray", "-dry-run", "-R", "-J", src});
    ASSERT_EQ(0, dry.status) << dry.output;
    EXPECT_TRUE(dry.has("Executing 'genisoimage -R -J " + src + " | builtin_dd of=" + disc));
    // An empty track list in the state file means that nothing is on the disc. The real burn below
    // needs it that way, because it uses the same disc.
    EXPECT_TRUE(state(disc).find("tracks=\n") != std::string::npos) << "a dry run writes nothing";

    Result burn = growisofs({"-Z", disc, "-use-the-force-luke=notray,tty", "-speed=4", "-R", "-J", src});
    ASSERT_EQ(0, burn.status) << burn.output;
    // The first and the last progress line must come exactly once, with the speed that -speed=4
    // asked for.
    EXPECT_EQ(1u, burn.count(" (  0.0%) @4.0x, remaining "));
    EXPECT_EQ(1u, burn.count(" (100.0%) @4.0x, remaining 0:00 "));
    EXPECT_TRUE(burn.has(" extents written ("));
    EXPECT_TRUE(burn.has(disc + ": closing session\n"));
    // The notray option keeps the disc in, so the message about reloading must be absent.
    EXPECT_FALSE(burn.has("reloading tray"));
    EXPECT_EQ("alpha\n", extract(disc, "/a.txt"));
    // Compared inside EXPECT_TRUE so that a failure does not print 3 MB of text.
    EXPECT_TRUE(extract(disc, "/big.bin") == big);
    Result info = mediainfo(disc);
    EXPECT_TRUE(info.has(" Disc status:           appendable"));

    // Over the capacity only with -overburn (up to the medium's physical end).
    std::string iso = image(src, "src.iso");
    // The medium is made 10 blocks smaller than the image, so the write fits only if the capacity
    // may be exceeded.
    long blocks = static_cast<long>(bytes(iso).size() / 2048);
    std::string small = path("small");
    ASSERT_EQ(0, vdrive({"create", small}).status);
    ASSERT_EQ(0, vdrive({"insert", small, "DVD+RW", "capacity=" + std::to_string(blocks - 10)}).status);
    Result full = growisofs({"-Z", small + "=" + iso});
    EXPECT_NE(0, full.status);
    EXPECT_TRUE(full.has(":-( write failed: media is too small, aborting...")) << full.output;
    // Runs on the same disc as the refused attempt, which shows that the refusal did not spoil it.
    Result over = growisofs({"-Z", small + "=" + iso, "-overburn"});
    EXPECT_EQ(0, over.status) << over.output;
    EXPECT_TRUE(bytes(small) == bytes(iso));
}

// Runs once on a sequential medium and once on an overwritable one, because they keep a second
// session in different ways.
TEST_F(DvdToolsTest, FurtherSessionsKeepTheFilesOfTheEarlierOnes) {
    for (const char* type : {"DVD-R", "DVD+RW"}) {
        SCOPED_TRACE(type);
        std::string disc = writer(std::string("dvd-") + type, type);
        std::string one = files(std::string("one-") + type, {{"one.txt", "1\n"}});
        std::string two = files(std::string("two-") + type, {{"two.txt", "2\n"}});
        // A further session needs a first one. On a blank disc -M is refused and points to -Z.
        Result refused = growisofs({"-M", disc, "-R", one});
        EXPECT_NE(0, refused.status);
        EXPECT_TRUE(refused.has("you most likely want to use -Z option")) << refused.output;
        ASSERT_EQ(0, growisofs({"-Z", disc, "-R", one}).status);
        Result second = growisofs({"-M", disc, "-use-the-force-luke=notray", "-R", two});
        ASSERT_EQ(0, second.status) << second.output;
        // The reported command of the image tool has -C with two numbers, the start of the last
        // session and the start of the next. The second one, behind the comma, is where the new
        // session begins.
        std::string::size_type at = second.output.find(" -C ");
        // Must stop here if there is no -C, since the number would then be read from the start of
        // the output and the conversion would throw.
        ASSERT_NE(std::string::npos, at) << second.output;
        long next = std::stol(second.output.substr(second.output.find(',', at) + 1));
        // DVDs are written in error correction blocks of 16 sectors, so a session starts at a
        // multiple of 16.
        EXPECT_EQ(0, next % 16);
        // A sequential disc keeps its sessions apart; an overwritable one has one growing tree.
        long start = std::string(type) == "DVD-R" ? next : -1;
        // The file of the first session must be found through the tree of the second, otherwise
        // the new session would have hidden it.
        EXPECT_EQ("1\n", extract(disc, "/one.txt", start));
        EXPECT_EQ("2\n", extract(disc, "/two.txt", start));
        Result info = mediainfo(disc);
        if (start >= 0) {
            // The blank disc had one track entry and each of the two sessions adds one, which
            // makes three.
            EXPECT_EQ(3, info.lines(" Track State:")) << info.output;
            EXPECT_TRUE(info.has(" Track State:           complete\n"));
        } else {
            EXPECT_TRUE(info.has(" Disc status:           complete")) << info.output;
        }
    }
}

// Follows one DVD-RW through its states: written sequentially, formatted, overwritten, filled with
// zeros and blanked. Each step starts from what the previous one left, so their order matters.
TEST_F(DvdToolsTest, ImageFileOrZerosWrittenAsTheyAre) {
    std::string disc = writer("dvd", "DVD-RW");
    std::string iso = image(files("src", {{"image.txt", "from an image\n"}}), "s.iso");
    Result write = growisofs({"-Z", disc + "=" + iso, "-use-the-force-luke=notray"});
    ASSERT_EQ(0, write.status) << write.output;
    EXPECT_TRUE(write.has("Executing 'builtin_dd if=" + iso + " of=" + disc));
    // Only as many bytes as the image has are compared, because the disc may hold more behind
    // them.
    EXPECT_TRUE(bytes(disc, static_cast<long long>(bytes(iso).size())) == bytes(iso));

    // Formatting makes a DVD-RW overwritable; zeros blank it whole; -blank
    // brings back sequential recording.
    Result format = run({tool("dvd+rw-format-dummy"), "-force", disc});
    ASSERT_EQ(0, format.status) << format.output;
    EXPECT_TRUE(format.has("* formatting 50.0%"));
    EXPECT_TRUE(mediainfo(disc).has("13h, DVD-RW Restricted Overwrite"));
    // The disc was not blanked before this second -Z, which works because it is overwritable now.
    ASSERT_EQ(0, growisofs({"-Z", disc + "=" + iso}).status);
    Result zeros = growisofs({"-Z", disc + "=/dev/zero", "-use-the-force-luke"});
    ASSERT_EQ(0, zeros.status) << zeros.output;
    // The zeros must cover the full capacity, 2298496 blocks of 2048 bytes, and the disc then
    // counts as blank.
    EXPECT_TRUE(zeros.has("/4707319808 (100.0%)")) << zeros.output;
    EXPECT_TRUE(mediainfo(disc).has(" Disc status:           blank"));
    Result blank = run({tool("dvd+rw-format-dummy"), "-blank", disc});
    ASSERT_EQ(0, blank.status) << blank.output;
    EXPECT_TRUE(blank.has("* blanking 100.0%"));
    EXPECT_TRUE(mediainfo(disc).has("14h, DVD-RW Sequential"));

    // A DVD-R can be written once, so filling it with zeros must be refused before anything is
    // written.
    std::string once = writer("dvdr", "DVD-R");
    Result refused = growisofs({"-Z", once + "=/dev/zero"});
    EXPECT_NE(0, refused.status);
    EXPECT_TRUE(refused.has("needs rewritable media, aborting...")) << refused.output;
}

// Each switch makes the next call fail in one particular way. The exit status, the error line and
// the state of the disc are checked together, because a caller may go by any of them.
TEST_F(DvdToolsTest, FaultSwitchesGiveTheRealToolsFailures) {
    std::string src = files("src", {{"a.bin", std::string(3 * 1024 * 1024, 'a')}});
    struct Case {
        const char* setting;
        int status;
        const char* line;  // empty: no error line at all
        bool written;
    } cases[] = {
        {"failOpen=1", 144, ":-( unable to open64(\"DISC\",O_RDONLY): Device or resource busy\n", false},
        {"failWriteSense=1", 5, ":-( write failed: Input/output error\n", false},
        {"failPowerCalibration=1", 133, ":-( write failed: power calibration area error\n", false},
        {"quietExit=255", 255, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // The difference of the addresses is the index of the case, 0 to 3, and gives each case a
        // disc of its own. It works only because c is a reference into the array.
        std::string disc = writer("dvd-" + std::to_string(&c - cases), "DVD+R");
        set(disc, c.setting);
        Result failed = growisofs({"-Z", disc, "-R", src});
        EXPECT_EQ(c.status, failed.status) << failed.output;
        std::string line = c.line;
        // The path of the disc is known only at run time, so the expected line has DISC as a
        // placeholder.
        std::string::size_type at = line.find("DISC");
        if (at != std::string::npos) line.replace(at, 4, disc);
        // The quiet case expects the opposite: no error mark anywhere, although the status is not
        // 0.
        EXPECT_TRUE(line.empty() ? !failed.has(":-(") : failed.has(line)) << failed.output;
        // An empty track list means nothing was written. With quietExit the disc is complete in
        // spite of status 255.
        EXPECT_EQ(c.written, state(disc).find("tracks=\n") == std::string::npos);
        Result again = growisofs({"-Z", disc, "-R", src});
        // The second run finds the switch used up. It succeeds on a disc that stayed blank and
        // gives 150 where the first run did write, because a DVD+R cannot be started anew.
        EXPECT_EQ(c.written ? 150 : 0, again.status) << "a switch fires once\n" << again.output;
    }
    std::string disc = writer("twice", "DVD+RW");
    set(disc, "failOpen=2");
    // The value is the number of failures: with 2 the first two calls fail and the third one
    // works.
    EXPECT_EQ(144, growisofs({"-Z", disc, "-R", src}).status);
    EXPECT_EQ(144, growisofs({"-Z", disc, "-R", src}).status);
    EXPECT_EQ(0, growisofs({"-Z", disc, "-R", src}).status);
}

// A disc burned here serves as the master. The reader's drive path is then given to growisofs as
// if it were an image file.
TEST_F(DvdToolsTest, DvdCopyFromTheReaderIsTheMasterBlockForBlock) {
    std::string master = writer("master", "DVD+R");
    ASSERT_EQ(0, growisofs({"-Z", master, "-R", files("src", {{"m.txt", std::string(2000000, 'm')}})}).status);
    std::string source = reader({"from=" + master});
    // The reader takes over the medium type of the master along with its data.
    EXPECT_TRUE(mediainfo(source).has("1Bh, DVD+R"));

    std::vector<std::string> copies{writer("copy1", "DVD-R"), writer("copy2", "DVD+RW")};
    for (const std::string& copy : copies) {
        Result write = growisofs({"-Z", copy + "=" + source, "-use-the-force-luke=notray"});
        ASSERT_EQ(0, write.status) << write.output;
        // The whole disc files are compared, so nothing may be added or cut off, whichever medium
        // the copy is on.
        EXPECT_TRUE(bytes(copy) == bytes(master));
    }
    // The master goes back in when the reader's tray opens.
    ASSERT_EQ(0, run({tool("cdrecord-dummy"), "dev=" + source, "-eject"}).status);
    std::string copy = writer("copy3", "DVD+R");
    set(source, "failRead=1");
    // The read error comes before the copy holds anything, so the same DVD+R can still take the
    // second attempt.
    Result failed = growisofs({"-Z", copy + "=" + source});
    EXPECT_EQ(5, failed.status);
    EXPECT_TRUE(failed.has(":-( read failed: Input/output error")) << failed.output;
    Result good = growisofs({"-Z", copy + "=" + source});
    EXPECT_EQ(0, good.status) << good.output;
    EXPECT_TRUE(bytes(copy) == bytes(master));
    // The tray was opened by the eject above, so reading must have closed it again.
    EXPECT_TRUE(state(source).find("tray=closed\n") != std::string::npos);
}

// One slow and one fast copy share the reader. The slow one has to be still running when the fast
// one is finished.
TEST_F(DvdToolsTest, CopiesFromOneReaderRunAtOnce) {
    std::string master = writer("master", "DVD+R");
    ASSERT_EQ(0, growisofs({"-Z", master, "-R", files("src", {{"m.bin", std::string(1500000, 'm')}})}).status);
    std::string source = reader({"from=" + master});
    // Both copies start after an eject, so the first one has to get the master back in before it
    // can read.
    ASSERT_EQ(0, run({tool("cdrecord-dummy"), "dev=" + source, "-eject"}).status);
    std::string slow = writer("slow", "DVD+R"), fast = writer("fast", "DVD+R");
    set(slow, "slowWriteMs=2000");
    // Runs in a thread of its own, and the launch policy is needed because a deferred call would
    // not start before get(). The loop below also ends when this copy finishes early, so a failing
    // burn cannot make the test hang.
    auto first = std::async(std::launch::async, [&] { return growisofs({"-Z", slow + "=" + source}); });
    // The slow copy has the master open once its first megabyte is on the disc.
    while (blocksOf(slow) <= 0 && first.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout) {
    }
    Result second = growisofs({"-Z", fast + "=" + source});
    EXPECT_EQ(0, second.status) << second.output;
    // A wait of 0 seconds just asks for the state, and timeout means that the slow copy is still
    // at work.
    EXPECT_EQ(std::future_status::timeout, first.wait_for(std::chrono::seconds(0)))
        << "the second copy did not wait for the first";
    // get() waits for the end of the slow copy, so it must come before its disc is compared.
    EXPECT_EQ(0, first.get().status);
    EXPECT_TRUE(bytes(slow) == bytes(master));
    EXPECT_TRUE(bytes(fast) == bytes(master));
}

TEST_F(DvdToolsTest, CdCopiesFromTheReaderEqualTheirMasters) {
    // An audio CD master burned first, then put in the reader.
    std::string wav = path("tone.wav");
    if (!simtest::onPath("sox")) GTEST_SKIP() << "sox missing";
    // Two seconds in the format of an audio CD: 44100 samples * 2 channels * 2 bytes * 2 s are
    // 352800 bytes, exactly 150 audio sectors of 2352 bytes.
    ASSERT_EQ(0, run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440"}).status);
    std::string audio = writer("audio", "CD-R");
    // The same file given twice makes two tracks, so the copy has to keep a track boundary too.
    ASSERT_EQ(0, run({tool("cdrecord-dummy"), "dev=" + audio, "gracetime=0", "-audio", wav, wav}).status);
    std::string iso = image(files("data", {{"d.txt", "data\n"}}), "d.iso");

    // A data master is put in from an image, the audio master from the disc burned above. The flag
    // chooses the tool that copies.
    struct Case {
        const char* name;
        std::vector<std::string> master;
        bool cdrdao;
    } cases[] = {
        {"data-cdrdao", {"CD-R", "image=" + iso}, true},
        {"audio-cdrdao", {"from=" + audio}, true},
        {"data-cdrecord", {"CD-R", "image=" + iso}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = reader(c.master);
        std::string target = writer(std::string("copy-") + c.name, "CD-R");
        std::vector<std::string> cdrdao{
            tool("cdrdao-dummy"), "copy", "-n",       "--on-the-fly", "--speed", "8", "-v", "2",
            "--source-device",    source, "--device", target};
        // With -isosize cdrecord takes the length from the file system on the source and not from
        // the size of the drive.
        std::vector<std::string> cdrecord{
            tool("cdrecord-dummy"), "dev=" + target, "gracetime=0", "speed=8", "-v", "-isosize", source};
        Result copy = run(c.cdrdao ? cdrdao : cdrecord);
        ASSERT_EQ(0, copy.status) << copy.output;
        // cdrdao copies the disc as it is and is compared with the reader, cdrecord copies the
        // file system and is compared with the image.
        std::string expected = bytes(c.cdrdao ? source : iso);
        EXPECT_TRUE(bytes(target, static_cast<long long>(expected.size())) == expected);
        // Tells something for cdrdao only: its output must name a DATA track for the data disc and
        // none for the audio disc. For cdrecord both sides are true.
        EXPECT_EQ(c.name != std::string("audio-cdrdao"), copy.has(" DATA ") || !c.cdrdao) << copy.output;

        set(source, "failRead=1");
        // The target has just been written, so a fresh CD-R goes in. Otherwise the second run
        // could fail because of the medium and not because of the read error.
        ASSERT_EQ(0, vdrive({"insert", target, "CD-R"}).status);
        // The command lines still fit, because the drives kept their paths.
        Result failed = run(c.cdrdao ? cdrdao : cdrecord);
        EXPECT_NE(0, failed.status);
        EXPECT_TRUE(failed.has(c.cdrdao ? "ERROR: Read error at sector " : "read error on input file"))
            << failed.output;
        std::string removed = path("reader");
        // Takes away the reader with its state file, so that the next case creates it anew under
        // the same name.
        std::remove((removed + ".state").c_str());
        std::remove(removed.c_str());
    }
}

}  // namespace
