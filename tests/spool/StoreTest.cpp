// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <vector>

#include "spool/ServiceWait.h"
#include "spool/Session.h"
#include "spool/SpoolTestSupport.h"
#include "spool/Store.h"
#include "support/TestClient.h"

using spooltest::BytesStream;
using spooltest::exists;
using spooltest::SpoolRoot;
using spooltest::thrownMessage;

namespace {

// Tests Store on a temporary spool directory: session names and lifetimes, space limits, the queue
// for a free session, and write errors. The StoreTest fixture builds a SpoolRoot and then a Store
// on its configuration, and derived fixtures pass other settings through its constructor. Sessions
// are held in unique_ptrs, and destroying one makes it inactive, which tests use to free a slot or
// allow a removal. Tests that need a spool with existing content or changed devices prepare it
// first and then build a second Store. This helper backdates a directory, which decides which
// inactive session is removed first.
void setAge(const std::string& path, time_t secondsAgo) {
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - secondsAgo;
    times[0].tv_usec = times[1].tv_usec = 0;
    ::utimes(path.c_str(), times);
}

class StoreTest : public ::testing::Test {
protected:
    // Settings reach the configuration before the store is built from it; this relies on root
    // being declared before store.
    explicit StoreTest(const std::string& settings = "") : root(settings), store(*root.config) {}

    std::unique_ptr<Session> open(const std::string& owner, const std::string& id, bool isNew, int connection = 1,
                                  const ServiceWait& wait = ServiceWait()) {
        // The caller owns the session returned by createSession, and a refusal leaves as an
        // exception before there is anything to own.
        return std::unique_ptr<Session>(store.createSession(nullptr, connection, wait, owner, id, isNew));
    }
    std::string path(const std::string& owner, const std::string& id) {
        return root.spoolDir + "/" + Store::sessionName(owner, id);
    }
    void upload(Session& session, const std::string& name, size_t bytes) {
        BytesStream in(std::string(bytes, 'x'));
        session.putFile(in.stream(), name, static_cast<long long>(bytes), 0600, 0);
    }

    SpoolRoot root;
    Store store;
};

// A "-" in the owner becomes "_", so the first "-" after it separates owner and id. The long names
// here end at 64 characters: 46 of the owner, "-", 16 hash digits and "-" make 64, which leaves no
// room for "id"; "bob-" leaves 60 for its id.
TEST_F(StoreTest, SessionDirectoryNames) {
    struct Case {
        std::string owner, id, name;
    } cases[] = {
        {"al-ice", "a/b", "al_ice-a_b"},
        {":anon-1", "x", ":anon_1-x"},
        // a cut owner ends in "-" and a hash of the whole name
        {std::string(70, 'o'), "id", std::string(46, 'o') + "-525550271b34b030-"},
        {std::string(63, 'o') + "p", "id", std::string(46, 'o') + "-" + "7f4f427687c78154" + "-"},
        {"bob", std::string(70, 'i'), "bob-" + std::string(60, 'i')},
    };
    for (const Case& c : cases) EXPECT_EQ(c.name, Store::sessionName(c.owner, c.id)) << c.owner;
    // names that share their first 63 characters never meet
    EXPECT_NE(Store::sessionName(std::string(63, 'o') + "a", "s"), Store::sessionName(std::string(63, 'o') + "b", "s"));
}

TEST_F(StoreTest, NewAndReopenedSessions) {
    {
        auto session = open("alice", "s1", true);
        upload(*session, "f", 10);
        EXPECT_TRUE(store.isActive("alice-s1"));
        // An active session is refused to a second connection even when it asks to reopen rather
        // than to create.
        EXPECT_EQ("The session ID is already active.", thrownMessage([&] { open("alice", "s1", false, 2); }));
        EXPECT_EQ("Cannot remove an active session.", thrownMessage([&] { store.removeSession("alice-s1"); }));
    }
    EXPECT_FALSE(store.isActive("alice-s1"));
    EXPECT_EQ(1, store.sessionsTotal());
    {
        // Reopened: its files stay.
        auto session = open("alice", "s1", false);
        EXPECT_EQ(1, session->files());
        EXPECT_TRUE(exists(path("alice", "s1") + "/track001/f"));
    }
    int files = -1, tracks = -1;
    store.getSessionInfo("alice", "s1", files, tracks);
    EXPECT_EQ(1, files);
    EXPECT_EQ(1, tracks);
    // An unknown session is reported as having no files, not as an error.
    store.getSessionInfo("alice", "none", files, tracks);
    EXPECT_EQ(0, files);
    {
        // A new session of that name replaces the old directory.
        auto session = open("alice", "s1", true);
        EXPECT_EQ(0, session->files());
        EXPECT_FALSE(exists(path("alice", "s1") + "/track001"));
    }
    // The replaced session is counted once, not added to the old one.
    EXPECT_EQ(1, store.sessionsTotal());
    // Both sessions are temporaries and close at once, so "s2" can be removed below. That leaves
    // "s1" and bob's "s3".
    open("alice", "s2", true);
    open("bob", "s3", true);
    std::vector<std::string> ids = store.listSessions("alice", 100);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((std::vector<std::string>{"s1", "s2"}), ids);
    // The second argument caps the number of ids returned.
    EXPECT_EQ(1u, store.listSessions("alice", 1).size());
    store.removeSession("alice-s2");
    EXPECT_FALSE(exists(path("alice", "s2")));
    EXPECT_EQ(2, store.sessionsTotal());
}

TEST_F(StoreTest, DirectoryWithoutInfoFileIsNotTaken) {
    ::mkdir(path("alice", "odd").c_str(), 0700);
    EXPECT_EQ("Cannot get session directory.", thrownMessage([&] { open("alice", "odd", true); }));
    // The failed open must not leave an active session behind.
    EXPECT_EQ(0, store.activeCount());
}

// Replaces the default limit of 1000 MB for the spool directory.
class SmallSpoolTest : public StoreTest {
protected:
    SmallSpoolTest() : StoreTest("maxMBytesInSpoolDir=10\n") {}
};

TEST_F(SmallSpoolTest, FullSpoolRemovesTheOldestInactiveSession) {
    // 10 MB allowed in the spool: three sessions of 4 MB as recorded.
    for (const char* id : {"old", "mid", "new"}) {
        std::string dir = path("alice", id);
        ::mkdir(dir.c_str(), 0700);
        // The size is taken from this record, so no 4 MB files are needed. dir.write takes a path
        // relative to the temporary root, hence the cut prefix.
        root.dir.write(dir.substr(root.dir.path().size() + 1) + "/Spindrake.info", "sizeInKBytes=4096\n");
    }
    // Ages are set after the info files are written, since creating a file in a directory renews
    // its modification time.
    setAge(path("alice", "old"), 3000);
    setAge(path("alice", "mid"), 2000);
    setAge(path("alice", "new"), 1000);
    // The fixture's own store was built while the spool was still empty; this one finds the three
    // directories.
    Store full(*root.config);
    EXPECT_EQ(3 * 4096, full.sizeKB());
    auto active = std::unique_ptr<Session>(full.createSession(nullptr, 1, ServiceWait(), "alice", "new", false));
    // 12288 KB are recorded against 10240 allowed. Removing "old" leaves 8192, so the small upload
    // fits and "mid" is kept.
    upload(*active, "f", 100);
    EXPECT_FALSE(exists(path("alice", "old")));
    EXPECT_TRUE(exists(path("alice", "mid")));
    EXPECT_EQ(2, full.sessionsTotal());
}

// Sixteen sessions may be open together, one for each uploading thread.
class CrowdedSpoolTest : public StoreTest {
protected:
    CrowdedSpoolTest() : StoreTest("maxMBytesInSpoolDir=10\nmaxOpenSessions=16\n") {}
};

// Sixteen uploads at once into 10 MB: the writes run outside the lock, the
// space decision under it, so what is stored is counted to the byte and the
// rest is refused with "out of disk space".
TEST_F(CrowdedSpoolTest, ConcurrentUploadsAreCountedExactly) {
    constexpr int kThreads = 16;
    // 10240 KiB hold at most 51 files of 200 KiB. Every session stays open, so none is inactive
    // and removable to make room.
    constexpr size_t kFile = 200 * 1024;
    std::vector<std::unique_ptr<Session>> sessions;
    for (int t = 0; t < kThreads; ++t) sessions.push_back(open("alice", "s" + std::to_string(t), true, t + 1));
    std::vector<long long> stored(kThreads, 0);
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread uses its own index in sessions, stored and failures, so these need no lock;
        // t is captured by value because the loop goes on changing it. A thread uploads under new
        // names until its first failure.
        threads.emplace_back([&, t] {
            for (int i = 0; failures[t].empty(); ++i) {
                failures[t] = thrownMessage([&] { upload(*sessions[t], "f" + std::to_string(i), kFile); });
                if (failures[t] == "<no exception>") failures[t].clear(), stored[t] += kFile;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    long long total = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ("out of disk space", failures[t]);
        EXPECT_EQ(stored[t], sessions[t]->size());
        total += stored[t];
    }
    EXPECT_EQ(total / 1024, store.sizeKB());
    EXPECT_LE(total, 10LL << 20);
    // The lower bound catches a store that refuses uploads long before the spool is full.
    EXPECT_GE(total, 5LL << 20);
}

class SingleSessionStoreTest : public StoreTest {
protected:
    SingleSessionStoreTest() : StoreTest("maxOpenSessions=1\n") {}
};

// The second open blocks in its own thread while the first session holds the single slot. Three
// polls without being served show that it really waits, and destroying the first session lets it
// through.
TEST_F(SingleSessionStoreTest, SecondSessionWaitsWithRankHints) {
    auto first = open("alice", "one", true, 1);
    std::mutex lock;
    std::vector<std::string> hints;
    std::atomic<int> polls{0};
    ServiceWait wait;
    wait.rank = [&](int places) {
        std::lock_guard<std::mutex> guard(lock);
        hints.push_back("rank " + std::to_string(places));
    };
    // Returning false means to go on waiting; the short sleep sets the pace of the polling.
    wait.waitForCancel = [&] {
        polls++;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
    };
    std::unique_ptr<Session> second;
    std::atomic<bool> served{false};
    std::thread waiter([&] {
        second = open("bob", "two", true, 2, wait);
        served = true;
    });
    // Being served too early also ends this wait, so a failure shows at once instead of after 60
    // seconds.
    EXPECT_TRUE(daemontest::eventually([&] { return polls >= 3 || served; }, 60));
    EXPECT_GE(polls, 3);
    EXPECT_FALSE(served);
    first.reset();
    // Joined before the ASSERT below, which may return from the test: destroying a joinable thread
    // would terminate the program. After the join, second can be read without a lock.
    waiter.join();
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(store.isActive("bob-two"));
    std::lock_guard<std::mutex> guard(lock);
    // One hint despite several polls: the rank is not repeated while it stays the same.
    EXPECT_EQ(std::vector<std::string>{"rank 1"}, hints);
}

TEST_F(SingleSessionStoreTest, CancelledWaitLeavesTheQueue) {
    auto first = open("alice", "one", true, 1);
    ServiceWait cancel;
    cancel.waitForCancel = [] { return true; };
    EXPECT_EQ("Waiting for session cancelled.", thrownMessage([&] { open("bob", "two", true, 2, cancel); }));
    first.reset();
    // The cancelled connection holds no place: the next one is served at once.
    auto third = open("carol", "three", true, 3);
    EXPECT_TRUE(store.isActive("carol-three"));
}

TEST_F(StoreTest, WritesWaitWhileADiscIsWritten) {
    auto session = open("alice", "w", true);
    std::atomic<bool> writing{true};
    std::atomic<int> asked{0};
    // The check is static and its lambda refers to locals of this test. Declared after them, the
    // guard is destroyed first and clears the check while they still exist.
    struct CheckReset {
        ~CheckReset() { Store::setWritingCheck(nullptr); }
    } reset;
    Store::setWritingCheck([&] {
        ++asked;
        return writing.load();
    });
    std::thread burner([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        writing = false;
    });
    upload(*session, "f", 10);
    // Taken before the join, because burner has cleared the flag by then in any case. An upload
    // that did not wait would find it still true.
    bool waited = !writing;
    burner.join();
    EXPECT_TRUE(waited);
    // At least one answer of true that held the write back, and one of false that released it.
    EXPECT_GE(asked.load(), 2);
    EXPECT_EQ(10, spooltest::fileSize(path("alice", "w") + "/track001/f"));
}

TEST_F(StoreTest, WriteErrorsAreNamed) {
    EXPECT_EQ("bad file descriptor", thrownMessage([&] { store.write(-1, "x", 1); }));
    // A file-size limit makes the file system refuse to grow the file.
    std::string file = root.dir / "limited";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Lowering just the soft limit lets it be raised again afterwards.
    small.rlim_cur = 1000;
    // By default SIGXFSZ would end the process; ignored, it lets the write fail with an error
    // code.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string bytes(2000, 'x');
    // Of 2000 bytes the first 1000 fit and the next write fails. The exception is caught here, so
    // the process-wide limit and handler are restored before the results are checked.
    std::string message = thrownMessage([&] { store.write(fd, bytes.data(), bytes.size()); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ::close(fd);
    EXPECT_EQ("file to big", message);
    EXPECT_EQ(1000, spooltest::fileSize(file));
}

// Images go to files instead of being made on the fly, and 100 MB per session makes each one's
// share easy to see in the maximum.
class ImageOnSpoolTest : public StoreTest {
protected:
    ImageOnSpoolTest() : StoreTest("imageOnTheFly=off\nmaxMBytesPerSession=100\n") {}
};

TEST_F(ImageOnSpoolTest, ImageFilesOnTheSpoolLowerItsMaximum) {
    root.config->setDeviceCount(2);
    root.config->device(0).imageFile = (root.spoolDir + "/image0").c_str();
    root.config->device(1).imageFile = (root.dir / "image1").c_str();
    // Built after the devices are set, so that it takes their image files into account; the
    // fixture's store came before them.
    Store withImages(*root.config);
    EXPECT_TRUE(exists(root.spoolDir + "/image0"));
    EXPECT_TRUE(exists(root.dir / "image1"));
    // Both lie on the file system of the spool directory.
    EXPECT_EQ((1000 - 2 * 100) * 1024, withImages.maxSizeKB());
    root.config->setDeviceCount(0);
}

}  // namespace
