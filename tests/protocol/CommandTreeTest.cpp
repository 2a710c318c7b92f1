// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <vector>

#include "core/Exception.h"
#include "protocol/Md5Tree.h"
#include "protocol/ProjectRecorder.h"
#include "protocol/TreeSize.h"
#include "support/TempDir.h"

// Runs the tree helpers on real files in temporary directories: counting a tree's files and
// kilobytes, sending MD5 lines through a callback and recording commands in a project file.
TEST(CommandTree, TreeSizeCountsFilesAndWholeKilobytes) {
    TempDir dir("tree");
    dir.mkdir("d");
    dir.mkdir("d/sub");
    dir.write("d/a", "1");
    dir.write("d/b", "2");
    dir.write("d/sub/c", std::string(1025, 'x'));
    TreeSize size(dir / "d");
    EXPECT_EQ(size.files(), 3);
    // Each file is rounded up by itself: 1 + 1 + 2 KB, as 1,025 bytes need a second kilobyte.
    EXPECT_EQ(size.kilobytes(), 4);
    EXPECT_EQ(size.text(), " treeSizeKB 31000000004");

    // eleven levels deep: the deepest file is not reached
    std::string path = "deep";
    dir.mkdir(path);
    // path grows with each step, so f lies eleven directories below "deep" and only g is counted.
    for (int i = 0; i < 11; ++i) dir.mkdir(path += "/x");
    dir.write(path + "/f", "1");
    dir.write("deep/x/g", "1");
    EXPECT_EQ(TreeSize(dir / "deep").files(), 1);
}

TEST(CommandTree, Md5LinesMatchTheDigestAndCountKilobytes) {
    TempDir dir("md5");
    dir.mkdir("t");
    dir.write("t/abc", "abc");
    dir.write("t/big", std::string(3 * 65536 * 8, 'a'));  // 1.5 MiB
    std::vector<std::pair<int, std::string>> lines;
    Md5Tree tree([&](int code, const std::string& text) { lines.emplace_back(code, text); });
    tree.send(dir / "t/abc", "/x y/abc");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(711, std::string("1 KB")));
    // The leading slash of the given name is dropped and its blank encoded.
    EXPECT_EQ(lines[1], std::make_pair(710, std::string("900150983cd24fb0d6963f7d28e17f72  x%20y/abc")));

    lines.clear();
    tree.send(dir / "t/big", "big");
    // 1,572,864 bytes are 1,536 KB: one line for the first 1,024, one for the remaining 512, and a
    // third line after them.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].second, "1024 KB");
    EXPECT_EQ(lines[1].second, "512 KB");

    try {
        tree.send(dir / "missing", "missing");
        ADD_FAILURE();
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        EXPECT_EQ(std::string(e->message()), "Cannot read " + (dir / "missing") + " on the server");
    }
}

TEST(CommandTree, ProjectRecordingKeepsEditingCommands) {
    TempDir dir("project");
    ProjectRecorder recorder;
    // The directories user/sub do not exist yet, so open has to create them.
    ASSERT_TRUE(recorder.open(dir / "user/sub/p1"));
    recorder.record("mkdir a 755 0");
    recorder.record("rm b");
    recorder.close();
    EXPECT_FALSE(recorder.isOpen());
    EXPECT_EQ(dir.read("user/sub/p1"), "mkdir a 755 0\nrm b\n");
}
