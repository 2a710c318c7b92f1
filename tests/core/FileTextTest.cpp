#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileText.h"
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
