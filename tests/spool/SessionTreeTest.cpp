// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "spool/SessionTree.h"
#include "support/TempDir.h"

namespace {

std::string text(const std::vector<SessionTree::Entry>& entries) {
    std::string out;
    for (const auto& e : entries) out += std::to_string(e.track) + e.type + e.path + ":" + std::to_string(e.size) + " ";
    return out;
}

}  // namespace

// The data tracks in number order, each walked in name order; links are
// named, never followed; other tracks and the session's own files are not
// part of it.
TEST(SessionTree, DataTracksInOrderWithLinksUnfollowed) {
    TempDir dir("tree");
    dir.mkdir("track002");
    dir.mkdir("track010");
    dir.mkdir("track002/b");
    dir.write("track002/b/x.txt", "xyz");
    dir.write("track002/a.txt", "a");
    dir.write("track010/z", "");
    dir.write("track003.wav", "audio");
    dir.write("Spindrake.info", "files=3\n");
    dir.mkdir("trackx");
    ASSERT_EQ(::symlink("/etc", (dir / "track002/etc").c_str()), 0);
    bool truncated = true;
    EXPECT_EQ(text(SessionTree::list(dir / "", 100, truncated)), "2fa.txt:1 2db:0 2fb/x.txt:3 2letc:0 10fz:0 ");
    EXPECT_FALSE(truncated);
    EXPECT_EQ(text(SessionTree::list(dir / "", 2, truncated)), "2fa.txt:1 2db:0 ");
    EXPECT_TRUE(truncated);
    EXPECT_TRUE(SessionTree::list(dir / "missing", 100, truncated).empty());
    EXPECT_FALSE(truncated);
}
