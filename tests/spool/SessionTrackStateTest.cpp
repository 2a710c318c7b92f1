// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "spool/ServiceWait.h"
#include "spool/Session.h"
#include "spool/SpoolTestSupport.h"
#include "spool/Store.h"

using spooltest::BytesStream;
using spooltest::exists;
using spooltest::SpoolRoot;
using spooltest::thrownMessage;

namespace {

class SessionTrackStateTest : public ::testing::Test {
protected:
    SessionTrackStateTest() : store(*root.config) {}

    std::unique_ptr<Session> open(const std::string& id, bool isNew) {
        return std::unique_ptr<Session>(store.createSession(nullptr, 1, ServiceWait(), "alice", id, isNew));
    }
    std::string sessionDir(const std::string& id) { return root.spoolDir + "/" + Store::sessionName("alice", id); }

    SpoolRoot root;
    Store store;
};

// A data track exists on disk only from the first directory made in it;
// until then every name still resolves into that same track.
TEST_F(SessionTrackStateTest, AStartedDataTrackIsKeptUntilItIsOnDisk) {
    auto session = open("s1", true);
    std::string dir = sessionDir("s1");
    EXPECT_EQ(dir + "/track001/a", session->pathIn("a").str());
    EXPECT_EQ(dir + "/track001/b", session->pathIn("b").str());
    EXPECT_FALSE(exists(dir + "/track001"));
    EXPECT_EQ(1, session->tracks());
    session->mkdir("d", 0755, 0);
    EXPECT_TRUE(exists(dir + "/track001/d"));
    EXPECT_EQ(1, session->tracks());

    // After an audio track the next data name starts one data track more,
    // and only one.
    session->newTrack("wav", true);
    EXPECT_EQ(dir + "/track003/x", session->pathIn("x").str());
    EXPECT_EQ(dir + "/track003/y", session->pathIn("y").str());
    EXPECT_EQ(3, session->tracks());
}

TEST_F(SessionTrackStateTest, AResumedSessionStartsOneNewDataTrack) {
    {
        auto session = open("s1", true);
        session->mkdir("d", 0755, 0);
    }
    auto resumed = open("s1", false);
    EXPECT_EQ(sessionDir("s1") + "/track002/a", resumed->pathIn("a").str());
    EXPECT_EQ(sessionDir("s1") + "/track002/b", resumed->pathIn("b").str());
    EXPECT_EQ(2, resumed->tracks());
}

// Only the exact type "inf" marks the session as carrying track information
// files; any other spelling is a track of an unknown type.
TEST_F(SessionTrackStateTest, AnInfTrackMarksTheTrackInformationFiles) {
    auto session = open("s1", true);
    std::string dir = sessionDir("s1");
    EXPECT_FALSE(session->hasTrackInfoFiles());
    session->newTrack("mp3", true);
    session->newTrack("INF", false);
    EXPECT_EQ(dir + "/track002", session->currentTrack()->str());
    EXPECT_FALSE(session->hasTrackInfoFiles());
    session->newTrack("wav", true);
    session->newTrack("inf", false);
    EXPECT_EQ(dir + "/track003.inf", session->currentTrack()->str());
    EXPECT_EQ(3, session->tracks());
    EXPECT_TRUE(session->hasTrackInfoFiles());
    BytesStream info("TITLE=x\nnextCommand\n");
    session->putTrackData(info.stream(), 8);
    EXPECT_EQ("nextCommand", info.nextLine());
    EXPECT_TRUE(session->hasTrackInfoFiles());
    // The mark is the session's: a new session starts without it.
    auto other = open("s2", true);
    EXPECT_FALSE(other->hasTrackInfoFiles());
}

// Uploads larger than the stream's buffer and than one write unit arrive
// whole; when the stream ends early, the incomplete file is dropped.
TEST_F(SessionTrackStateTest, LargeUploadsAreStoredByteForByte) {
    auto session = open("s1", true);
    std::string content(Session::kWriteUnit * 2 + 12345, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) >> 3);
    BytesStream in(content + "nextCommand\n");
    session->putFile(in.stream(), "big", static_cast<long long>(content.size()), 0644, 0);
    EXPECT_EQ("nextCommand", in.nextLine());
    EXPECT_TRUE(TempDir::readFile(sessionDir("s1") + "/track001/big") == content);
    EXPECT_EQ(static_cast<int64_t>(content.size()), session->size());

    std::string arrived = content.substr(0, Session::kWriteUnit + 100);
    BytesStream shortIn(arrived);
    EXPECT_EQ("unexpected end of inStream", thrownMessage([&] {
                  session->putFile(shortIn.stream(), "short", static_cast<long long>(content.size()), 0644, 0);
              }));
    EXPECT_FALSE(spooltest::exists(sessionDir("s1") + "/track001/short"));
    EXPECT_EQ(static_cast<int64_t>(content.size()), session->size());
    EXPECT_EQ(1, session->files());
}

}  // namespace
