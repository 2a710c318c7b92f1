// SPDX-License-Identifier: GPL-2.0-or-later
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "spool/ServiceWait.h"
#include "spool/Session.h"
#include "spool/SpoolTestSupport.h"
#include "spool/Store.h"
#include "support/SmallFileSystem.h"

using spooltest::BytesStream;
using spooltest::exists;
using spooltest::fileSize;
using spooltest::SpoolRoot;
using spooltest::thrownMessage;

namespace {

// Fills a real 2 MiB file system to see how Store behaves when the disk itself runs out of room.
// The fixture mounts it, points the spool directory of a SpoolRoot at it and builds a Store on
// that configuration; where mounting is not possible the tests are skipped. The configured limits
// (50 MB a session, 1000 MB in the spool) lie far above 2 MiB, so the disk gives out first. Tests
// open sessions, upload into them and backdate closed ones to set the order of removal.
class StoreDiskFullTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.why();
        root = std::make_unique<SpoolRoot>("", fs.path());
        store = std::make_unique<Store>(*root->config);
    }
    // The store goes first because it was built on the configuration that root owns. After a
    // skipped SetUp both pointers are null and the resets do nothing.
    void TearDown() override {
        store.reset();
        root.reset();
    }
    std::unique_ptr<Session> open(const std::string& id, int connection) {
        return std::unique_ptr<Session>(store->createSession(nullptr, connection, ServiceWait(), "alice", id, true));
    }
    std::string path(const std::string& id) { return fs.path() + "/" + Store::sessionName("alice", id); }
    // Stores a file of the given size; returns the error or "<no exception>".
    // A command line follows the data and must be read next.
    std::string upload(Session& session, const std::string& name, size_t bytes) {
        BytesStream in(std::string(bytes, 'x') + "nextCommand\n");
        std::string message = thrownMessage(
            [&] { session.putFile(in.stream(), name, static_cast<long long>(bytes), 0600, 0); });
        // Checked after a refused upload too: the rest of the announced bytes must be consumed, or
        // file data would be read as a command.
        EXPECT_EQ("nextCommand", in.nextLine());
        return message;
    }
    void age(const std::string& id, time_t secondsAgo) {
        struct timeval times[2];
        times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - secondsAgo;
        times[0].tv_usec = times[1].tv_usec = 0;
        ::utimes(path(id).c_str(), times);
    }

    // The spool directory, on a file system of 2 MiB.
    SmallFileSystem fs;
    std::unique_ptr<SpoolRoot> root;
    std::unique_ptr<Store> store;
};

TEST_F(StoreDiskFullTest, OldestInactiveSessionMakesRoomAndTheUploadGoesOn) {
    // The session is a temporary that ends with this statement, so it is already inactive when its
    // directory is aged below.
    EXPECT_EQ("<no exception>", upload(*open("old", 1), "f", 600 * 1024));
    EXPECT_EQ("<no exception>", upload(*open("mid", 2), "f", 600 * 1024));
    age("old", 2000);
    age("mid", 1000);
    auto session = open("new", 3);
    // Two files of 600 KiB leave at most 848 KiB of 2048, too little for 1200. Removing "old"
    // brings that to at most 1448, so "mid" can stay.
    EXPECT_EQ("<no exception>", upload(*session, "big", 1200 * 1024));
    EXPECT_EQ(1200 * 1024, fileSize(path("new") + "/track001/big"));
    EXPECT_FALSE(exists(path("old")));
    EXPECT_TRUE(exists(path("mid") + "/track001/f"));
    EXPECT_EQ(2, store->sessionsTotal());
}

TEST_F(StoreDiskFullTest, NothingLeftToRemoveIsOutOfDiskSpace) {
    auto session = open("only", 1);
    // 3 MiB can't fit into 2 MiB, and the one session there is the active one being written.
    EXPECT_EQ("out of disk space", upload(*session, "big", 3 * 1024 * 1024));
    // The session itself is kept, and it goes on working once there is room.
    ::unlink((path("only") + "/track001/big").c_str());
    EXPECT_EQ("<no exception>", upload(*session, "small", 1000));
}

}  // namespace
