// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "integration/BurnSupport.h"

// spindrake-client burning a directory and saving an image through a real
// daemon on the virtual writers, as a person at a shell would.

using namespace burntest;

namespace {

// Runs the built client program against a freshly started daemon and judges the result twice: by
// the client's exit status and words, and by reading back the disc or image file that came out. A
// test builds a small tree in a temporary directory, starts a daemon, burns through client() and
// then asks takenDiscs() for the finished discs of the first writer. Finished discs add up while a
// daemon lives, so a second burn in the same test is found at index 1. Setup and burns are
// asserted, because later checks index into their results.
const std::string kClient = SPINDRAKE_BUILD_DIR "/bin/spindrake-client";

struct ClientRun {
    int status;
    std::string output;
};

// Puts the program and port in front of the caller's arguments, so a test names only the command
// and its options. Standard input is closed, leaving the client nobody to ask. The output is read
// to its end, within kJobLimit, before wait() collects the status; a client still writing is thus
// not waited for with its output unread.
ClientRun client(const TestDaemon& daemon, std::vector<std::string> args) {
    args.insert(args.begin(), {kClient, "--port=" + std::to_string(daemon.port())});
    Child tool(args);
    tool.closeStdin();
    std::string output = tool.readAll(kJobLimit);
    return {tool.wait(), output};
}

}  // namespace

TEST(ClientBurn, BurnsAVerifiedDiscAndSavesAnImage) {
    TestDaemon daemon("");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("client-burn");
    local.mkdir("tree");
    local.mkdir("tree/sub");
    local.write("tree/readme.txt", "burned by the client\n");
    // Larger than one 2048-byte sector and no multiple of it: 732 full sectors hold 1,499,136
    // bytes and the last 864 go into a partly filled one.
    local.write("tree/sub/data.bin", std::string(1500000, 'd'));

    ClientRun burn = client(daemon, {"burn", local / "tree", "--verify", "--rock-ridge", "--volume-id=CLIENT"});
    ASSERT_EQ(burn.status, 0) << burn.output;
    // Each text is searched for on its own, so their order in the output is not checked.
    for (const char* stage : {"writer reserved, looking for a disc in it", "making the image", "writing the disc",
                              "comparing the disc with its source", "Verified: no differences."})
        EXPECT_NE(burn.output.find(stage), std::string::npos) << stage << "\n" << burn.output;
    std::vector<std::string> discs = takenDiscs(daemon.discs()[0]);
    ASSERT_EQ(discs.size(), 1u) << daemon.log();
    EXPECT_EQ(isoFile(discs[0], "/readme.txt"), "burned by the client\n");
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 1.5 million
    // characters.
    EXPECT_TRUE(isoFile(discs[0], "/sub/data.bin") == std::string(1500000, 'd'));

    ClientRun image = client(daemon, {"image", local / "tree", local / "out.iso", "--rock-ridge"});
    ASSERT_EQ(image.status, 0) << image.output;
    EXPECT_EQ(isoFile(local / "out.iso", "/readme.txt"), "burned by the client\n");

    // This directory was never created; any non-zero status passes, whatever the message.
    ClientRun refused = client(daemon, {"burn", local / "missing"});
    EXPECT_NE(refused.status, 0) << refused.output;
}

// The client asks for Rock Ridge and Joliet names unless told not to: the
// disc keeps long, mixed-case names with blanks; without both it has the
// image tool's upper-case ISO 9660 names.
TEST(ClientBurn, DiscsKeepTheFileNamesUnlessToldNot) {
    TestDaemon daemon("");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("client-names");
    local.mkdir("tree");
    local.mkdir("tree/sub dir");
    local.write("tree/my_long_file_name.txt", "long\n");
    // 45 characters, beyond the 31 of an ISO 9660 level 2 name but within Joliet's usual 64, so
    // both richer name trees can hold it whole.
    local.write("tree/sub dir/A Name Longer Than Thirty-One Characters.html", "mixed\n");

    ClientRun burn = client(daemon, {"burn", local / "tree"});
    ASSERT_EQ(burn.status, 0) << burn.output;
    std::vector<std::string> discs = takenDiscs(daemon.discs()[0]);
    ASSERT_EQ(discs.size(), 1u) << daemon.log();
    // Rock Ridge and Joliet are separate sets of names on one disc; listing them apart keeps one
    // from hiding a loss in the other.
    std::string rockRidge = runTool({"/usr/bin/isoinfo", "-i", discs[0], "-R", "-l"});
    std::string joliet = runTool({"/usr/bin/isoinfo", "-i", discs[0], "-J", "-l"});
    for (const std::string& listing : {rockRidge, joliet}) {
        // The leading blank ties the match to the start of the listed name.
        EXPECT_NE(listing.find(" my_long_file_name.txt"), std::string::npos) << listing;
        EXPECT_NE(listing.find("Directory listing of /sub dir/"), std::string::npos) << listing;
        EXPECT_NE(listing.find(" A Name Longer Than Thirty-One Characters.html"), std::string::npos) << listing;
    }

    ClientRun plain = client(daemon, {"burn", local / "tree", "--no-rock-ridge", "--no-joliet"});
    ASSERT_EQ(plain.status, 0) << plain.output;
    discs = takenDiscs(daemon.discs()[0]);
    ASSERT_EQ(discs.size(), 2u) << daemon.log();
    // Asked for Rock Ridge on a disc without it, isoinfo shows the plain names, here with the ";1"
    // file version of ISO 9660.
    std::string iso9660 = runTool({"/usr/bin/isoinfo", "-i", discs[1], "-R", "-l"});
    EXPECT_NE(iso9660.find(" MY_LONG_FILE_NAME.TXT;1"), std::string::npos) << iso9660;
    EXPECT_EQ(iso9660.find("my_long_file_name.txt"), std::string::npos) << iso9660;
    EXPECT_EQ(runTool({"/usr/bin/isoinfo", "-i", discs[1], "-d"}).find("Joliet with"), std::string::npos);
}

// A disc with plain ISO 9660 names only, on a CD and on a DVD writer: the
// verifier finds every file under the name the image tool gave it.
TEST(ClientBurn, VerifiesAPlainIso9660DiscOnCdAndDvd) {
    // The tree is shared by both rounds, while the daemon below is new for each medium, so each
    // round expects exactly one disc.
    TempDir local("client-plain");
    local.mkdir("tree");
    local.mkdir("tree/sub dir");
    local.write("tree/my-file.txt", "dashed\n");
    local.write("tree/sub dir/inner file.txt", "inner\n");
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "a" of "ame" would join \xb1. The two bytes are one UTF-8 letter.
    local.write("tree/\xc3\xb1" "ame.txt", "not ASCII\n");
    local.write("tree/a name of more than thirty-one characters.txt", "long\n");
    for (const char* medium : {"CD-R", "DVD+R"}) {
        SCOPED_TRACE(medium);
        DriveLayout layout;
        layout.writers = {medium};
        TestDaemon daemon(onDrives(layout, ""));
        ASSERT_TRUE(daemon.start()) << daemon.log();
        ClientRun burn = client(daemon, {"burn", local / "tree", "--verify", "--no-rock-ridge", "--no-joliet",
                                         std::string("--medium=") + medium});
        // Not asserted, so after a failed burn the output and disc are still examined.
        EXPECT_EQ(burn.status, 0) << burn.output;
        EXPECT_NE(burn.output.find("Verified: no differences."), std::string::npos) << burn.output;
        std::vector<std::string> discs = takenDiscs(daemon.discs()[0]);
        ASSERT_EQ(discs.size(), 1u) << daemon.log();
        std::string listing = runTool({"/usr/bin/isoinfo", "-i", discs[0], "-l"});
        EXPECT_NE(listing.find("Directory listing of /SUB_DIR/"), std::string::npos) << listing;
    }
}

// A DVD burned with a medium type, then the DVD copied from the reader: the
// client names the stages, tells the disc size in megabytes instead of the
// server's raw capacity hint, and both discs hold the tree.
TEST(ClientBurn, BurnsADvdAndCopiesTheMaster) {
    DriveLayout layout;
    layout.writers = {"DVD+R"};
    // The reader takes No. 1, which makes the only writer No. 2 in the messages checked below.
    layout.reader = true;
    TestDaemon daemon(onDrives(layout, ""));
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("client-dvd");
    local.mkdir("tree");
    local.write("tree/readme.txt", "a DVD by the client\n");

    ClientRun burn = client(daemon, {"burn", local / "tree", "--medium=DVD+R", "--verify", "--rock-ridge"});
    ASSERT_EQ(burn.status, 0) << burn.output;
    EXPECT_NE(burn.output.find("writing the DVD"), std::string::npos) << burn.output;
    EXPECT_NE(burn.output.find("disc: 4483 MB, "), std::string::npos) << burn.output;
    EXPECT_EQ(burn.output.find("capacity "), std::string::npos) << burn.output;
    const std::string& writer = daemon.discs()[0];
    std::vector<std::string> discs = takenDiscs(writer);
    ASSERT_EQ(discs.size(), 1u) << daemon.log();

    // The disc just burned becomes the master, so the copy must hold the same readme.txt.
    daemon.drives().insertMaster({"from=" + discs[0]});
    ClientRun copy = client(daemon, {"copy", "--medium=DVD+R", "--verify"});
    ASSERT_EQ(copy.status, 0) << copy.output;
    EXPECT_NE(copy.output.find("Please insert the master CD into the drive No. 1"), std::string::npos) << copy.output;
    EXPECT_NE(copy.output.find("Copied the master onto a DVD+R in writer No. 2"), std::string::npos) << copy.output;
    std::vector<std::string> after = takenDiscs(writer);
    // With two taken discs the last is the copy. With only one, that is the first burn, so the
    // disc file still in the writer is read instead of mistaking the original for the copy.
    EXPECT_EQ(isoFile(after.size() > 1 ? after.back() : writer, "/readme.txt"), "a DVD by the client\n");
}

// A tree with links into it burned and verified: the disc holds them as
// links with their targets (Rock Ridge), and the verifier compares them so.
TEST(ClientBurn, KeepsLinksIntoTheTreeAsLinks) {
    TestDaemon daemon("");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("client-links");
    local.mkdir("tree");
    local.mkdir("tree/sub");
    local.write("tree/readme.txt", "linked twice\n");
    // A link's target is resolved from the link's own directory, hence "../readme.txt" for the one
    // in sub.
    ASSERT_EQ(::symlink("readme.txt", (local / "tree/again.txt").c_str()), 0);
    ASSERT_EQ(::symlink("../readme.txt", (local / "tree/sub/up.txt").c_str()), 0);

    ClientRun burn = client(daemon, {"burn", local / "tree", "--verify"});
    ASSERT_EQ(burn.status, 0) << burn.output;
    EXPECT_NE(burn.output.find("Verified: no differences."), std::string::npos) << burn.output;
    std::vector<std::string> discs = takenDiscs(daemon.discs()[0]);
    ASSERT_EQ(discs.size(), 1u) << daemon.log();
    std::string listing = runTool({"/usr/bin/isoinfo", "-i", discs[0], "-R", "-l"});
    EXPECT_NE(listing.find(" again.txt -> readme.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" up.txt -> ../readme.txt"), std::string::npos) << listing;

    // The same tree again, now with the links replaced by what they point to: reading either name
    // must give the text of readme.txt.
    ClientRun followed = client(daemon, {"burn", local / "tree", "--follow-links"});
    ASSERT_EQ(followed.status, 0) << followed.output;
    discs = takenDiscs(daemon.discs()[0]);
    ASSERT_EQ(discs.size(), 2u) << daemon.log();
    EXPECT_EQ(isoFile(discs[1], "/again.txt"), "linked twice\n");
    EXPECT_EQ(isoFile(discs[1], "/sub/up.txt"), "linked twice\n");
}
