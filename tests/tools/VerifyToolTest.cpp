// SPDX-License-Identifier: GPL-2.0-or-later
// The verifier against discs written by the virtual drives from images of
// the real image tool.
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tools/SimToolRunner.h"

using simtest::Result;
using simtest::run;
using simtest::tool;

namespace {

// The image tool's options that decide names, as the server passes them.
const std::vector<std::string> kPlainOptions{"-disable-deep-relocation", "-follow-links", "-full-iso9660-filenames"};

// Burns small source trees to virtual drives and checks the verifier's exit status and messages
// against them. SetUp fills the source tree, image() turns it into an ISO file, disc() puts that
// file into a fresh drive, and verify() compares a source with the drive. Many tests change the
// source after the disc is made, so the order of image(), disc() and write() decides what counts
// as a difference. The temporary directory holds the tree, images and drives of one test.
class VerifyToolTest : public ::testing::Test {
protected:
    // The skip returns from SetUp and keeps the test body from running. The four files total
    // 2,200,009 bytes, which is where the "2 MB, 4 files" in the tests comes from; changing a size
    // or adding a file here changes those expectations.
    void SetUp() override {
        if (!simtest::onPath("genisoimage")) GTEST_SKIP() << "genisoimage missing";
        source_ = dir_ / "src";
        mkdir(source_.c_str(), 0755);
        mkdir((source_ + "/docs").c_str(), 0755);
        write("readme.txt", "read me\n");
        write("docs/long file name with blanks.txt", std::string(700000, 'd'));
        write("docs/data.bin", std::string(1500000, '\x01'));
        write("small", "s");
    }

    // The temporary stream is closed at the end of the statement, so the content is in the file
    // before a tool is started. The directory must already exist, as a stream does not create it
    // and the failure would go unnoticed here.
    void write(const std::string& name, const std::string& content) {
        std::ofstream(source_ + "/" + name, std::ios::binary) << content;
    }

    // The image is built from the source tree as it is at the time of the call. EXPECT is used
    // because gtest's ASSERT macros cannot be used in a function that returns a value, so a failed
    // build still returns the path.
    std::string image(const std::vector<std::string>& options, const std::string& name) {
        std::vector<std::string> argv{"genisoimage", "-quiet"};
        argv.insert(argv.end(), options.begin(), options.end());
        std::string iso = dir_ / name;
        argv.insert(argv.end(), {"-o", iso, source_});
        EXPECT_EQ(0, run(argv).status);
        return iso;
    }

    // A virtual drive whose medium holds the image as its first session.
    std::string disc(const std::string& iso, const std::string& name = "disc") {
        std::string path = dir_ / name;
        EXPECT_EQ(0, run({tool("spindrake-vdrive"), "create", path}).status);
        EXPECT_EQ(0, run({tool("spindrake-vdrive"), "insert", path, "CD-R", "image=" + iso}).status);
        return path;
    }

    Result verify(const std::string& source, const std::string& device) {
        return run({tool("KVXverify-dummy"), "maxSpeed=16", source, device});
    }

    simtest::TempDir dir_;
    std::string source_;
};

TEST_F(VerifyToolTest, GoodDiscHasNoDifferencesWhateverTheSource) {
    std::string iso = image({"-R", "-J", "-preparer", "Spindrake test"}, "good.iso");
    std::string device = disc(iso);
    // The same disc is compared with a directory tree, with the image file it was made from and
    // with itself; the expected file count is the same for the three.
    for (const std::string& source : {source_, iso, device}) {
        SCOPED_TRACE(source);
        Result result = verify(source, device);
        EXPECT_EQ(0, result.status) << result.output;
        EXPECT_EQ(0, result.lines("error:"));
        EXPECT_TRUE(result.has("2 MB, 4 files")) << result.output;
    }
    // Joliet names alone (the image tool cuts them to 64 characters), and
    // plain ISO 9660 names, match as well.
    write(std::string(70, 'j') + ".txt", "a long Joliet name");
    // The file added above makes five, and its 74 character name is beyond the Joliet limit. Here
    // the ISO file itself is given as the device, without a virtual drive.
    Result joliet = verify(source_, image({"-J"}, "joliet.iso"));
    EXPECT_EQ(0, joliet.status) << joliet.output;
    EXPECT_TRUE(joliet.has("2 MB, 5 files")) << joliet.output;
    Result plain = verify(source_, image(kPlainOptions, "plain.iso"));
    EXPECT_EQ(0, plain.status) << plain.output;
    EXPECT_TRUE(plain.has("2 MB, 5 files")) << plain.output;
}

// A disc without Rock Ridge and Joliet names: every file is found under
// the name the image tool gave it, also where names mapped alike and the
// tool numbered them; a changed or missing file is still an error.
TEST_F(VerifyToolTest, PlainDiscHoldsEveryFileUnderTheImageToolsName) {
    mkdir((source_ + "/sub dir").c_str(), 0755);
    mkdir((source_ + "/d-1").c_str(), 0755);
    mkdir((source_ + "/d 1").c_str(), 0755);
    // Twelve names join the four from SetUp, giving the 16 files expected below. The first name
    // with a non-ASCII letter is split into two literals because the hex escape would otherwise
    // take the following "a" as another digit. Each content includes its own name, so a-b.txt and
    // "a b.txt", equal in length, still differ if the verifier mixes them up.
    for (const char* name : {"my-file.txt", "sub dir/inner file.txt", "\xc3\xb1" "ame.txt", ".hidden", "noext",
                             "archive.tar.gz", "a name of more than thirty-one characters.txt", "a-b.txt", "a b.txt",
                             "A_B.txt", "d-1/f", "d 1/f"})
        write(name, std::string("contents of ") + name);
    std::string device = disc(image(kPlainOptions, "plain.iso"));
    Result good = verify(source_, device);
    EXPECT_EQ(0, good.status) << good.output;
    EXPECT_EQ(0, good.lines("error:")) << good.output;
    EXPECT_TRUE(good.has("2 MB, 16 files")) << good.output;

    // The disc was made before these two writes, so one file now differs and one is absent from
    // it. Exactly two error lines also shows that the names mapped alike, such as a-b.txt, are not
    // reported along with "a b.txt".
    write("a b.txt", "changed contents");
    write("sub dir/new.txt", "not on the disc");
    Result changed = verify(source_, device);
    EXPECT_EQ(1, changed.status);
    EXPECT_EQ(2, changed.lines("error: ")) << changed.output;
    EXPECT_TRUE(changed.has("error: /a b.txt: ")) << changed.output;
    EXPECT_TRUE(changed.has("error: /sub dir/new.txt: missing on disc")) << changed.output;
}

TEST_F(VerifyToolTest, EveryChangedFileGivesOneErrorLine) {
    std::string device = disc(image({"-R", "-J"}, "before.iso"));
    write("readme.txt", "read ME\n");              // same size, other bytes
    write("docs/data.bin", std::string(10, 'x'));  // other size
    write("new.txt", "not on the disc");
    Result result = verify(source_, device);
    EXPECT_EQ(1, result.status);
    EXPECT_EQ(3, result.lines("error: ")) << result.output;
    // Bytes are counted from 0: in "read me" the letters r, e, a, d and the blank are 0 to 4, so
    // the changed "m" is byte 5.
    EXPECT_TRUE(result.has("error: /readme.txt: differs at byte 5"));
    EXPECT_TRUE(result.has("error: /docs/data.bin: size differs"));
    EXPECT_TRUE(result.has("error: /new.txt: missing on disc"));
    EXPECT_TRUE(result.output.rfind("verify failed: 3 differences\n") != std::string::npos);
}

// With -keepLinks no link of the source is followed: on a Rock Ridge disc
// each must be the same link, a disc without Rock Ridge holds none; without
// it a link is followed where the disc holds what it points to.
TEST_F(VerifyToolTest, KeptLinksAreComparedAsLinksNeverFollowed) {
    // The target lies beside the source tree, not in it, so the outer link leads out of the tree
    // by an absolute path, while the inner one is relative to its own directory.
    std::string outside = dir_ / "outside.txt";
    std::ofstream(outside) << "outside the source\n";
    ASSERT_EQ(::symlink(outside.c_str(), (source_ + "/outer").c_str()), 0);
    ASSERT_EQ(::symlink("readme.txt", (source_ + "/inner").c_str()), 0);
    auto keep = [&](const std::string& device) {
        return run({tool("KVXverify-dummy"), "-keepLinks", source_, device});
    };
    // Each disc in this test needs its own name, since disc() would otherwise create the drive at
    // the same default path again.
    std::string links = disc(image({"-R", "-J"}, "links.iso"), "links");
    Result same = keep(links);
    EXPECT_EQ(0, same.status) << same.output;
    // The four files and the two links are counted together, hence six.
    EXPECT_TRUE(same.has("2 MB, 6 files")) << same.output;

    // With -follow-links the image tool stores the contents behind the links as ordinary files.
    // The same disc must therefore fail when links are kept and pass when they are followed.
    std::string followed = disc(image({"-R", "-J", "-follow-links"}, "followed.iso"), "followed");
    Result asFiles = keep(followed);
    EXPECT_EQ(1, asFiles.status) << asFiles.output;
    EXPECT_TRUE(asFiles.has("error: /outer: is not a symbolic link on disc")) << asFiles.output;
    EXPECT_TRUE(asFiles.has("error: /inner: is not a symbolic link on disc")) << asFiles.output;
    Result following = verify(source_, followed);
    EXPECT_EQ(0, following.status) << following.output;

    // No Rock Ridge means no links on the disc, so the two links are left out of the count and are
    // not reported as missing.
    Result joliet = keep(disc(image({"-J"}, "joliet.iso"), "joliet"));
    EXPECT_EQ(0, joliet.status) << joliet.output;
    EXPECT_TRUE(joliet.has("2 MB, 4 files")) << joliet.output;
}

TEST_F(VerifyToolTest, AnImageWithoutFileSystemIsComparedBlockForBlock) {
    std::string raw = dir_ / "raw.img";
    std::ofstream(raw, std::ios::binary) << std::string(64 * 2048, 'r');
    std::string device = disc(raw);
    EXPECT_EQ(0, verify(raw, device).status);
    // The image file is rewritten after the disc was made, and the test relies on the medium
    // keeping the old bytes. Block 0 stays the same and blocks 1 to 63 change, so 63 blocks differ
    // and the first is block 1.
    std::ofstream(raw, std::ios::binary) << std::string(2048, 'r') << std::string(63 * 2048, 'R');
    Result changed = verify(raw, device);
    EXPECT_EQ(1, changed.status);
    EXPECT_TRUE(changed.has("error: 63 blocks differ from the image, the first at image block 1")) << changed.output;
}

TEST_F(VerifyToolTest, NoMediumAndBadArgumentsFail) {
    std::string device = dir_ / "empty";
    ASSERT_EQ(0, run({tool("spindrake-vdrive"), "create", device}).status);
    Result empty = verify(source_, device);
    EXPECT_NE(0, empty.status);
    EXPECT_TRUE(empty.has("No medium found")) << empty.output;
    // The argument lists lack the device, give a speed that is no number, use an unknown option,
    // and name a session by a word. Each must end with status 2 and the usage text, apart from the
    // differences that give status 1.
    for (const std::vector<std::string>& argv :
         std::vector<std::vector<std::string>>{{tool("KVXverify"), source_},
                                               {tool("KVXverify"), "maxSpeed=fast", source_, device},
                                               {tool("KVXverify"), "-compare", source_, device},
                                               {tool("KVXverify"), "-readISOHeader", "first", device}}) {
        Result result = run(argv);
        EXPECT_EQ(2, result.status);
        EXPECT_TRUE(result.has("usage: KVXverify"));
    }
}

TEST_F(VerifyToolTest, ReadIsoHeaderPrintsThePreparerOfTheSession) {
    std::string device = disc(image({"-R", "-preparer", "Key: k1: alice, Spindrake Pro"}, "key.iso"));
    Result header = run({tool("KVXverify"), "-readISOHeader", "0", device});
    EXPECT_EQ(0, header.status);
    // The newlines on both sides require the whole line to match. ISO 9660 pads this field with
    // blanks, so the padding must be gone from the output. Sessions count from 0, and session 5
    // does not exist on this disc.
    EXPECT_TRUE(header.has("\npreparer ID = Key: k1: alice, Spindrake Pro\n")) << header.output;
    EXPECT_NE(0, run({tool("KVXverify"), "-readISOHeader", "5", device}).status);
}

TEST_F(VerifyToolTest, DamagedDiscGivesErrorsInsteadOfACrash) {
    std::string iso = image({"-R", "-J"}, "good.iso");
    // Offsets are bytes in the disc file. The first case overwrites blocks 18 to 57 and leaves the
    // primary volume descriptor in block 16 intact. The second starts at 32768 + 156 + 10 = 32934,
    // the length field of the root directory record in that descriptor; its eight bytes hold the
    // length in both byte orders, so both read 4294967295.
    struct Damage {
        const char* name;
        long offset;
        std::string bytes;
    } damages[] = {
        {"directories overwritten", 18 * 2048, std::string(40 * 2048, '\xff')},
        {"root size huge", 16 * 2048 + 156 + 10, std::string(8, '\xff')},
    };
    int number = 0;
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::string device = disc(iso, "damaged" + std::to_string(++number));
        // Opening for input and output keeps the existing content; output alone would truncate the
        // file. It is closed before the verifier runs so that the damage has reached it.
        std::fstream file(device, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(damage.offset);
        file.write(damage.bytes.data(), static_cast<std::streamsize>(damage.bytes.size()));
        file.close();
        Result result = verify(source_, device);
        EXPECT_TRUE(result.status == 1 || result.status == 2) << result.output;
        EXPECT_GE(result.lines("error: "), 1) << result.output;
    }
}

// The verifier is held at the drive's lock (the test takes it first) until
// the marker is in place; it must then stop instead of comparing.
TEST_F(VerifyToolTest, CancelMarkerStopsTheVerifier) {
    std::string device = disc(image({"-R"}, "c.iso"));
    // The lock belongs to the open file description, which a forked child shares. Close-on-exec
    // drops the child's copy, so the verifier has to open the file itself and then waits for this
    // lock.
    int lock = open((device + ".state").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(0, flock(lock, LOCK_EX));
    int out[2];
    ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
    // The marker's name contains the process id, so the child is started by hand to learn it while
    // it still runs. If exec fails, _exit leaves without running the test program's own cleanup in
    // the child.
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        execl(tool("KVXverify").c_str(), "KVXverify", source_.c_str(), device.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must give up its write end, or reading the pipe to its end would not finish after
    // the child exits.
    close(out[1]);
    std::string waiter = " " + std::to_string(pid) + " ";
    bool waiting = false;
    // A blocked lock request is listed in /proc/locks with "->". The blanks around the process id
    // keep 123 from matching 1234. The sleeps add up to about 2000 * 5 ms = 10 seconds before the
    // test gives up.
    for (int i = 0; i < 2000 && !waiting; i++) {
        std::ifstream locks("/proc/locks");
        std::string line;
        while (std::getline(locks, line))
            waiting = waiting || (line.find("->") != std::string::npos && line.find(waiter) != std::string::npos);
        if (!waiting) usleep(5000);
    }
    ASSERT_TRUE(waiting) << "the verifier never waited for the drive";
    std::string marker = "/tmp/KVXcancel-" + std::to_string(pid);
    // The marker has to exist before the lock is released; otherwise the verifier could start
    // comparing without seeing it.
    std::ofstream(marker).close();
    flock(lock, LOCK_UN);
    close(lock);
    std::string output = simtest::drain(out[0]);
    EXPECT_EQ(3, simtest::reap(pid));
    EXPECT_NE(std::string::npos, output.find("verify cancelled")) << output;
    // The verifier is expected to have removed its marker. The unlink after this only matters when
    // it has not, so that no file stays behind in /tmp.
    EXPECT_NE(0, access(marker.c_str(), F_OK));
    unlink(marker.c_str());
}

}  // namespace
