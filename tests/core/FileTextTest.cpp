// SPDX-License-Identifier: GPL-2.0-or-later
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileText.h"
#include "support/Child.h"
#include "support/SmallFileSystem.h"
#include "support/TempDir.h"

// A file rewritten in place stays the same file (owner, inode) with the
// new text and mode; a link or a missing file is not written.
TEST(FileText, RewriteInPlaceKeepsTheFileAndFollowsNoLink) {
    TempDir dir("filetext");
    dir.write("accounts", "a much longer old text\n");
    std::string path = dir / "accounts";
    struct stat before, after;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(FileText::rewriteInPlace(path, "new\n", 0600));
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(dir.read("accounts"), "new\n");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0600u);

    ASSERT_EQ(::symlink(path.c_str(), (dir / "link").c_str()), 0);
    EXPECT_FALSE(FileText::rewriteInPlace(dir / "link", "through the link\n", 0600));
    EXPECT_FALSE(FileText::rewriteInPlace(dir / "missing", "x", 0600));
    EXPECT_EQ(dir.read("accounts"), "new\n");
    EXPECT_NE(::access((dir / "missing").c_str(), F_OK), 0);
}

// A file replaced whole is a new file (another inode) with the mode and
// owner asked for; no temporary file is left beside it.
TEST(FileText, ReplaceWritesANewFileAndRenamesIt) {
    TempDir dir("filetext");
    dir.write("config", "old text\n");
    std::string path = dir / "config";
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before, after;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_TRUE(FileText::replace(path, "new text\n", 0640, before.st_uid, before.st_gid));
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(dir.read("config"), "new text\n");
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    ASSERT_TRUE(FileText::replace(dir / "fresh", "first\n", 0600, ::geteuid(), ::getegid()));
    EXPECT_EQ(dir.read("fresh"), "first\n");
    EXPECT_EQ(Child({"/bin/ls", "-a", dir.path()}).readAll(), ".\n..\nconfig\nfresh\n") << "no temporary file left";
}

// On a full disk neither way of writing cuts the file: the replacement
// fails before the old file is touched, and the rewrite in place claims
// the room for the longer text before it writes.
TEST(FileText, AFullDiskLeavesTheOldFileWhole) {
    SmallFileSystem fs("64k");
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.why();
    std::string path = fs.path() + "/config";
    std::string old = std::string(4000, 'o') + "\n";
    std::string longer = std::string(6000, 'n') + "\n";
    {
        std::ofstream(path, std::ios::binary) << old;
    }
    ASSERT_TRUE(fs.fill());
    EXPECT_FALSE(FileText::rewriteInPlace(path, longer, 0600));
    EXPECT_EQ(TempDir::readFile(path), old);
    EXPECT_FALSE(FileText::replace(path, longer, 0600, ::geteuid(), ::getegid()));
    EXPECT_EQ(TempDir::readFile(path), old);
    std::string listing = Child({"/bin/ls", "-a", fs.path()}).readAll();
    EXPECT_EQ(listing, ".\n..\nconfig\nfiller\n") << "no temporary file left";
    // a shorter text needs no room of its own
    ASSERT_TRUE(FileText::rewriteInPlace(path, "short\n", 0600));
    EXPECT_EQ(TempDir::readFile(path), "short\n");
}
