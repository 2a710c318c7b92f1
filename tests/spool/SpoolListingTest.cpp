// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/File.h"
#include "spool/ServiceWait.h"
#include "spool/Session.h"
#include "spool/SpoolListing.h"
#include "spool/SpoolTestSupport.h"
#include "spool/Store.h"

using spooltest::SpoolRoot;

namespace {

// What a fresh look at dir gives: the names beginning with prefix, after
// it, in directory order, at most max.
std::vector<std::string> freshLook(const std::string& dir, const std::string& prefix, size_t max = 100) {
    std::vector<std::string> names, found;
    File::listNames(dir, names);
    for (const std::string& name : names)
        if (found.size() < max && name.compare(0, prefix.size(), prefix) == 0) found.push_back(name.substr(prefix.size()));
    return found;
}

}  // namespace

// The listing is read once and again only after the directory's names
// changed, by anyone: made, removed, renamed, or the directory itself
// replaced. Changes inside the entries cost no new look. Every answer is
// what a fresh look gives, in its order.
TEST(SpoolListing, ReadsTheDirectoryOnlyAfterItsNamesChanged) {
    TempDir dir("listing");
    for (int i = 0; i < 40; ++i) dir.mkdir("alice-s" + std::to_string(i));
    dir.mkdir("bob-s1");
    SpoolListing listing(dir.path());
    std::string prefix = "alice-";
    EXPECT_EQ(listing.suffixesOf(prefix, 100), freshLook(dir.path(), prefix));
    EXPECT_EQ(listing.suffixesOf(prefix, 100).size(), 40u);
    EXPECT_EQ(listing.suffixesOf(prefix, 7), freshLook(dir.path(), prefix, 7));
    EXPECT_EQ(listing.suffixesOf("bob-", 100), (std::vector<std::string>{"s1"}));
    EXPECT_EQ(listing.reads(), 1);
    dir.write("alice-s3/inside", "x");
    EXPECT_EQ(listing.suffixesOf(prefix, 100), freshLook(dir.path(), prefix));
    EXPECT_EQ(listing.reads(), 1) << "a change inside an entry is no change of the names";

    struct Change {
        const char* what;
        std::function<void()> make;
    } changes[] = {
        {"made", [&] { dir.mkdir("alice-new"); }},
        {"removed", [&] { ASSERT_EQ(0, ::rmdir((dir / "alice-s5").c_str())); }},
        {"renamed", [&] { ASSERT_EQ(0, ::rename((dir / "alice-s6").c_str(), (dir / "bob-s6").c_str())); }},
        {"a file made", [&] { dir.write("alice-file", ""); }},
        {"replaced", [&] {
             ASSERT_EQ(0, ::rename(dir.path().c_str(), (dir.path() + ".old").c_str()));
             ASSERT_EQ(0, ::mkdir(dir.path().c_str(), 0700));
             dir.mkdir("alice-only");
         }},
    };
    long reads = listing.reads();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        EXPECT_EQ(listing.suffixesOf(prefix, 100), freshLook(dir.path(), prefix));
        EXPECT_EQ(listing.reads(), ++reads);
        EXPECT_EQ(listing.suffixesOf("bob-", 100), freshLook(dir.path(), "bob-"));
        EXPECT_EQ(listing.reads(), reads);
    }
    EXPECT_EQ(listing.suffixesOf(prefix, 100), (std::vector<std::string>{"only"}));
    // the replaced directory is watched too
    dir.mkdir("alice-later");
    EXPECT_EQ(listing.suffixesOf(prefix, 100), freshLook(dir.path(), prefix));
    EXPECT_EQ(listing.suffixesOf(prefix, 100).size(), 2u);
    std::string old = dir.path() + ".old";
    Session::removeRecursive(old);
}

// listSessions follows the sessions the store makes and removes, and
// directories others make, in directory order and within its limit.
TEST(SpoolListing, ListSessionsAfterSessionsAreAddedAndRemoved) {
    SpoolRoot root("maxOpenSessions 5\n");
    Store store(*root.config);
    auto open = [&](const std::string& owner, const std::string& id) {
        return std::unique_ptr<Session>(store.createSession(nullptr, 1, ServiceWait(), owner, id, true));
    };
    for (int i = 0; i < 120; ++i) open("alice", "s" + std::to_string(i));
    open("bob", "b1");
    EXPECT_EQ(store.listSessions("alice", 100), freshLook(root.spoolDir, "alice-"));
    EXPECT_EQ(store.listSessions("alice", 100).size(), 100u);
    EXPECT_EQ(store.listSessions("bob", 100), (std::vector<std::string>{"b1"}));
    for (int i = 0; i < 110; ++i) store.removeSession("alice-s" + std::to_string(i));
    EXPECT_EQ(store.listSessions("alice", 100), freshLook(root.spoolDir, "alice-"));
    EXPECT_EQ(store.listSessions("alice", 100).size(), 10u);
    open("alice", "again");
    ::mkdir((root.spoolDir + "/alice-byhand").c_str(), 0700);
    std::vector<std::string> ids = store.listSessions("alice", 100);
    EXPECT_EQ(ids, freshLook(root.spoolDir, "alice-"));
    EXPECT_EQ(ids.size(), 12u);
    EXPECT_EQ(store.listSessions("bob", 100), (std::vector<std::string>{"b1"}));
}
