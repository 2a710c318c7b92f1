// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/File.h"
#include "spool/ServiceWait.h"
#include "spool/Session.h"
#include "spool/SpoolTestSupport.h"
#include "spool/Store.h"

using spooltest::BytesStream;
using spooltest::exists;
using spooltest::fileSize;
using spooltest::SpoolRoot;
using spooltest::thrownMessage;

namespace {

class SessionTest : public ::testing::Test {
protected:
    explicit SessionTest(const std::string& settings = "") : root(settings), store(*root.config) {}

    // The test owns the session. As a local of the test body it ends before the fixture's store
    // does.
    std::unique_ptr<Session> open(const std::string& id, bool isNew, int connection = 1) {
        return std::unique_ptr<Session>(store.createSession(nullptr, connection, ServiceWait(), "alice", id, isNew));
    }
    // Must use the same user as open, because the directory name is made from user and id
    // together.
    std::string sessionDir(const std::string& id) { return root.spoolDir + "/" + Store::sessionName("alice", id); }
    // Uploads name with the bytes of content, followed on the stream by a
    // command line; returns the error (or "<no exception>") and checks that
    // the command line is read next.
    std::string upload(Session& session, const std::string& name, const std::string& content,
                       long long announced = -1) {
        BytesStream in(content + "nextCommand\n");
        long long length = announced < 0 ? static_cast<long long>(content.size()) : announced;
        std::string message = thrownMessage([&] { session.putFile(in.stream(), name, length, 0644, 1000000000); });
        // With a wrong length the command line is no longer a boundary. If 100 bytes are announced
        // and none sent, its 12 bytes are taken as file data and the stream ends, so there is
        // nothing left to compare.
        if (announced < 0 || announced == static_cast<long long>(content.size())) {
            EXPECT_EQ("nextCommand", in.nextLine()) << name << ": the command stream is out of step";
        }
        return message;
    }

    // Declared before store, which is built from root.config: members are initialised in this
    // order and destroyed in reverse, so the spool outlives the store.
    SpoolRoot root;
    Store store;
};

TEST_F(SessionTest, FilesLandInTheFirstDataTrackAndTheInfoFileFollows) {
    auto session = open("s1", true);
    EXPECT_EQ("<no exception>", upload(*session, "a/b/c.txt", "hello"));
    EXPECT_EQ("hello", TempDir::readFile(sessionDir("s1") + "/track001/a/b/c.txt"));
    EXPECT_EQ("<no exception>", upload(*session, "d.txt", "world"));
    EXPECT_EQ("world", TempDir::readFile(sessionDir("s1") + "/track001/d.txt"));
    EXPECT_EQ(2, session->files());
    EXPECT_EQ(1, session->tracks());
    EXPECT_EQ(10, session->size());
    struct stat st;
    ASSERT_EQ(0, ::stat((sessionDir("s1") + "/track001/d.txt").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_EQ(1000000000, st.st_mtime);
    // While the session is open the marker says the info file may lag; the
    // end of the session writes the counts and takes the marker away.
    EXPECT_TRUE(exists(sessionDir("s1") + "/.Spindrake.open"));
    session.reset();
    // The ten bytes are rounded up to one whole KB; the info file keeps no finer figure.
    EXPECT_EQ("sizeInKBytes=1\nfiles=2\ntracks=1\n", TempDir::readFile(sessionDir("s1") + "/Spindrake.info"));
    EXPECT_FALSE(exists(sessionDir("s1") + "/.Spindrake.open"));
}

// A resumed session takes its last data track up again when asked, so
// files sent over several openings share one tree; an audio track or a
// track not on disk is never taken up.
TEST_F(SessionTest, AResumedSessionContinuesItsLastDataTrackWhenAsked) {
    auto session = open("s1", true);
    EXPECT_FALSE(session->continueLastDataTrack()) << "no track yet";
    EXPECT_EQ("<no exception>", upload(*session, "a/b.txt", "one"));
    EXPECT_FALSE(session->continueLastDataTrack()) << "a current track stays";
    session.reset();
    session = open("s1", false);
    EXPECT_TRUE(session->continueLastDataTrack());
    EXPECT_EQ("<no exception>", upload(*session, "a/c.txt", "two"));
    EXPECT_EQ("two", TempDir::readFile(sessionDir("s1") + "/track001/a/c.txt"));
    EXPECT_EQ(1, session->tracks());
    session->newTrack("image", true);
    session.reset();
    session = open("s1", false);
    EXPECT_TRUE(session->continueLastDataTrack()) << "track002.iso was never stored: track001 is the last track";
    EXPECT_EQ("<no exception>", upload(*session, "d.txt", "three"));
    EXPECT_EQ("three", TempDir::readFile(sessionDir("s1") + "/track001/d.txt"));
    session->newTrack("wav", true);
    session.reset();
    session = open("s1", false);
    EXPECT_EQ(1, session->tracks()) << "the audio track never stored gave its number back";
}

// A track that was started but got nothing (a first upload refused) leaves
// no gap behind: the next opening stores under the same number, and every
// track stored is one the burn walks through.
TEST_F(SessionTest, ATrackThatGotNothingLeavesNoGap) {
    auto session = open("s1", true);
    EXPECT_EQ("<no exception>", upload(*session, "a.txt", "one"));
    session->newTrack("dir", false);
    session.reset();
    EXPECT_EQ("sizeInKBytes=1\nfiles=1\ntracks=1\n", TempDir::readFile(sessionDir("s1") + "/Spindrake.info"));
    session = open("s1", false);
    EXPECT_EQ("<no exception>", upload(*session, "b.txt", "two"));
    std::vector<std::string> walked;
    for (const File* t = session->firstTrack(); t != nullptr; t = session->nextTrack()) walked.push_back(t->str());
    EXPECT_EQ(walked, (std::vector<std::string>{sessionDir("s1") + "/track001", sessionDir("s1") + "/track002"}));
}

// A session that a crash left open (its marker is there) is counted anew
// from its files when the spool is scanned, whatever its info file says.
TEST_F(SessionTest, ACrashedSessionIsCountedFromItsFiles) {
    // TempDir takes paths relative to its own root, so the root and the slash after it are cut
    // off.
    std::string below = sessionDir("crashed").substr(root.dir.path().size() + 1);
    for (const char* dir : {"", "/track001", "/track001/d"}) root.dir.mkdir(below + dir);
    // Both counts are wrong on purpose, so that figures taken over from here would differ from
    // those of a recount.
    root.dir.write(below + "/Spindrake.info", "sizeInKBytes=1\nfiles=1\ntracks=1\n");
    root.dir.write(below + "/.Spindrake.open", "");
    root.dir.write(below + "/track001/a", std::string(3000, 'a'));
    root.dir.write(below + "/track001/d/b", std::string(2000, 'b'));
    root.dir.write(below + "/track002.wav", std::string(1000, 'w'));
    root.dir.write(below + "/track002.inf", "x");
    root.dir.write(below + "/.upload.Qw12Er", std::string(5000, 'h'));
    // A count that followed this link would add the files of a foreign directory.
    ASSERT_EQ(0, ::symlink("/etc", (sessionDir("crashed") + "/track001/lnk").c_str()));
    Store scanned(*root.config);
    // 3000 + 2000 + 1000 + 1 bytes are 6,001, rounded up to 6 KB. With the 5,000 bytes of the half
    // upload it would be 11.
    EXPECT_EQ(6, scanned.sizeKB()) << "6,001 bytes of files, the half upload not among them";
    // Only a and d/b count as files. The tracks are track001 and track002, whose .wav and .inf
    // share one number and make one track.
    EXPECT_EQ("sizeInKBytes=6\nfiles=2\ntracks=2\n", TempDir::readFile(sessionDir("crashed") + "/Spindrake.info"));
    EXPECT_FALSE(exists(sessionDir("crashed") + "/.upload.Qw12Er"));
    EXPECT_FALSE(exists(sessionDir("crashed") + "/.Spindrake.open"));
    // The fixture's store was built before these files existed, so the counts come from the info
    // file the scan has just rewritten. That is also why the size is 6 * 1024 and not 6,001.
    auto session = open("crashed", false);
    EXPECT_EQ(2, session->files());
    EXPECT_EQ(2, session->tracks());
    EXPECT_EQ(6 * 1024, session->size());
}

TEST_F(SessionTest, TrackNamesFollowTheirTypes) {
    auto session = open("s1", true);
    EXPECT_EQ("<no exception>", upload(*session, "x", "data"));
    session->newTrack("mp3", true);
    EXPECT_EQ(sessionDir("s1") + "/track002.wav", session->currentTrack()->str());
    // An inf track describes the track before it and takes over its number, so the count stays at
    // 2.
    session->newTrack("inf", false);
    EXPECT_EQ(sessionDir("s1") + "/track002.inf", session->currentTrack()->str());
    EXPECT_EQ(2, session->tracks());
    // TITLE=x and its newline are the 8 bytes announced below; the command line must stay unread.
    BytesStream info("TITLE=x\nnextCommand\n");
    session->putTrackData(info.stream(), 8);
    EXPECT_EQ("nextCommand", info.nextLine());
    EXPECT_EQ("TITLE=x\n", TempDir::readFile(sessionDir("s1") + "/track002.inf"));
    session->newTrack("iso", false);
    EXPECT_EQ(sessionDir("s1") + "/track003.iso", session->currentTrack()->str());
    session->newTrack("image", false);
    EXPECT_EQ(sessionDir("s1") + "/track004.iso", session->currentTrack()->str());
    // This type has no extension of its own, so the name looks like that of a data track. The
    // session still has to tell them apart, or the next upload would land in track005.
    session->newTrack("cdda", false);
    EXPECT_EQ(sessionDir("s1") + "/track005", session->currentTrack()->str());
    // The next data upload starts a data track of its own.
    EXPECT_EQ("<no exception>", upload(*session, "y", "data"));
    EXPECT_TRUE(exists(sessionDir("s1") + "/track006/y"));
}

TEST_F(SessionTest, NextTrackWalksTheTracksInNumberOrder) {
    auto session = open("s1", true);
    std::string dir = sessionDir("s1");
    ::mkdir((dir + "/track001").c_str(), 0700);
    // These tracks are written past the session, which has counted none of them; the walk has to
    // find them on disk.
    for (const char* name : {"track002.inf", "track002.wav", "track004.iso"})
        root.dir.write(dir.substr(root.dir.path().size() + 1) + "/" + name, "x");
    const File* track = session->firstTrack();
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(dir + "/track001", track->str());
    track = session->nextTrack();
    ASSERT_NE(nullptr, track);
    EXPECT_EQ(dir + "/track002.wav", track->str());
    // Number 3 has no track, and the walk ends at that gap although track004.iso exists. The .inf
    // beside track002.wav was not returned as a track either.
    EXPECT_EQ(nullptr, session->nextTrack());
}

TEST_F(SessionTest, InfoFileResumesTheCountsAndTheSize) {
    std::string dir = sessionDir("old");
    ::mkdir(dir.c_str(), 0700);
    // The parser has to skip the comment line and the unknown key, accept blanks around key and
    // value, and take the keys in any order. Without an open marker the figures are believed,
    // though the directory holds no tracks.
    root.dir.write(dir.substr(root.dir.path().size() + 1) + "/Spindrake.info",
                   "# written by hand\nfiles=3\n  tracks = 2\t\nsizeInKBytes=5000000\nother=7\n");
    Store scanned(*root.config);
    EXPECT_EQ(1, scanned.sessionsTotal());
    EXPECT_EQ(5000000, scanned.sizeKB());
    auto session = open("old", false);
    EXPECT_EQ(3, session->files());
    EXPECT_EQ(2, session->tracks());
    // 5,000,000 * 1024 does not fit into 32 bits, so the conversion from KB has to be done in 64.
    EXPECT_EQ(5120000000LL, session->size());
    // What it holds counts against the limit; its next track is the third.
    EXPECT_EQ("session to big", upload(*session, "f", "1"));
    // The data track is started before the size is refused, so currentTrack already names it.
    EXPECT_EQ(dir + "/track003", session->currentTrack()->str());
}

// Figures out of range are clamped, and what a crash left half written goes.
TEST_F(SessionTest, ResumeClampsTheFiguresAndRemovesLeftovers) {
    std::string dir = sessionDir("old");
    ::mkdir(dir.c_str(), 0700);
    std::string below = dir.substr(root.dir.path().size() + 1);
    // The file count exceeds 32 bits and the size even 64, so both are cut to their upper bounds
    // and the negative track count to 0. The bound of 1 << 40 KB gives 1 << 50 bytes, which leaves
    // room for further sums.
    root.dir.write(below + "/Spindrake.info", "files=99999999999\ntracks=-5\nsizeInKBytes=9999999999999999999\n");
    root.dir.write(below + "/.upload.Ab12Cd", "half a file");
    root.dir.write(below + "/.Spindrake.info.Xy34Zw", "files=");
    Store scanned(*root.config);
    EXPECT_EQ(1LL << 40, scanned.sizeKB());
    auto session = open("old", false);
    EXPECT_EQ(1 << 30, session->files());
    EXPECT_EQ(0, session->tracks());
    EXPECT_EQ(1LL << 50, session->size());
    std::vector<std::string> names;
    File::listNames(dir, names);
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{".Spindrake.open", "Spindrake.info"}), names);
}

TEST_F(SessionTest, NamesThroughLinksAreRefusedAlsoAfterAResume) {
    TempDir outside("outside");
    {
        auto session = open("s1", true);
        EXPECT_EQ("<no exception>", upload(*session, "dir/keep", "1"));
        // A link may point out of the spool; what is refused is a name that leads through it, also
        // with a doubled slash.
        session->link(outside.path(), "lnk");
        EXPECT_EQ(1, session->links());
        EXPECT_EQ("file name contains link", upload(*session, "lnk/evil", "bad"));
        EXPECT_EQ("file name contains link", upload(*session, "lnk//evil", "bad"));
        EXPECT_EQ("file name contains link", thrownMessage([&] { session->mkdir("lnk/d", 0755, 0); }));
        EXPECT_EQ("file name contains link", thrownMessage([&] { session->remove("lnk/x"); }));
    }
    auto resumed = open("s1", false, 2);
    // The info file holds no link count, so a resumed session starts at 0 although lnk is still on
    // disk. The check must therefore look at the tree and not rely on this number.
    EXPECT_EQ(0, resumed->links());
    // This makes track001 the current track again. Without it the upload would start track002,
    // where no lnk exists, and would succeed.
    ASSERT_NE(nullptr, resumed->firstTrack());
    EXPECT_EQ("file name contains link", upload(*resumed, "lnk/evil", "bad"));
    EXPECT_FALSE(exists(outside / "evil"));
    EXPECT_FALSE(exists(outside / "d"));
    // A link is refused as the last part of a name too, not just as a directory on the way.
    EXPECT_EQ("file name contains link", upload(*resumed, "lnk", "file"));
    EXPECT_TRUE(exists(outside.path()));
}

// The maker of a session's links survives a resume: a session with a link
// of the server takes none of the client and the other way round; a
// client's link replaces what stood at its name and is stored as it is.
TEST_F(SessionTest, LinksOfTheServerAndOfTheClientNeverShareASession) {
    const std::string noClientLinks =
        "symbolic links cannot be stored in a session that holds files linked on the server";
    const std::string noServerLinks = "files of the server cannot be linked into a session that holds symbolic links";
    {
        auto server = open("server", true);
        EXPECT_EQ(Session::LinkKind::NONE, server->linkKind());
        server->link("/usr", "usr");
        EXPECT_EQ(noClientLinks, thrownMessage([&] { server->putLink("l", "x"); }));
        auto client = open("client", true, 2);
        EXPECT_EQ("<no exception>", upload(*client, "dir/file", "replaced"));
        client->putLink("dir", "/etc/passwd");
        EXPECT_EQ(Session::LinkKind::CLIENT, client->linkKind());
        EXPECT_FALSE(client->mayLinkLocalFile());
        EXPECT_EQ(noServerLinks, thrownMessage([&] { client->link("/usr", "usr"); }));
        char target[64] = {};
        ASSERT_GT(::readlink((sessionDir("client") + "/track001/dir").c_str(), target, sizeof target - 1), 0);
        EXPECT_STREQ("/etc/passwd", target);
    }
    auto server = open("server", false);
    EXPECT_EQ(Session::LinkKind::SERVER, server->linkKind());
    EXPECT_EQ(noClientLinks, thrownMessage([&] { server->putLink("l", "x"); }));
    auto client = open("client", false, 2);
    EXPECT_EQ(Session::LinkKind::CLIENT, client->linkKind());
    EXPECT_EQ(noServerLinks, thrownMessage([&] { client->link("/usr", "usr"); }));
}

// Uploads into the directory of the one before skip the walk through the
// track; every other change of the tree makes the next upload look again.
TEST_F(SessionTest, TheDirectoryOfTheLastUploadIsCheckedAgainAfterOtherChanges) {
    TempDir outside("outside");
    auto session = open("s1", true);
    std::string track = sessionDir("s1") + "/track001/";
    // a directory removed and put back as a link
    EXPECT_EQ("<no exception>", upload(*session, "d/f1", "1"));
    session->remove("d");
    session->link(outside.path(), "d");
    // The upload of d/f1 had found d to be a real directory. If that result were still used after
    // remove and link, f2 would be written into outside.
    EXPECT_EQ("file name contains link", upload(*session, "d/f2", "2"));
    EXPECT_FALSE(exists(outside / "f2"));
    // a link made in the directory itself
    EXPECT_EQ("<no exception>", upload(*session, "k/f1", "1"));
    session->link(outside.path(), "k/ln");
    // The new link does not spoil its directory: k is still a real one, so f2 is stored and only
    // the name ln is refused.
    EXPECT_EQ("<no exception>", upload(*session, "k/f2", "2"));
    EXPECT_EQ("file name contains link", upload(*session, "k/ln", "3"));
    EXPECT_FALSE(exists(outside / "ln"));
    // a directory replaced by a file
    EXPECT_EQ("<no exception>", upload(*session, "e/f1", "1"));
    EXPECT_EQ("<no exception>", upload(*session, "e", "file"));
    // The upload named e has replaced the directory and f1 with it, so there is no directory left
    // to put f2 into.
    EXPECT_EQ("cannot open file", upload(*session, "e/f2", "2"));
    EXPECT_EQ("file", TempDir::readFile(track + "e"));
    // a file replaced in the same directory, then a new track
    EXPECT_EQ("<no exception>", upload(*session, "g/f", "one"));
    EXPECT_EQ("<no exception>", upload(*session, "g/f", "two"));
    EXPECT_EQ("two", TempDir::readFile(track + "g/f"));
    // The iso takes number 2, so the next data track is 3. The directory g checked in track001
    // must not be reused there; it has to be made anew.
    session->newTrack("iso", false);
    EXPECT_EQ("<no exception>", upload(*session, "g/f", "three"));
    EXPECT_EQ("three", TempDir::readFile(sessionDir("s1") + "/track003/g/f"));
    EXPECT_EQ("two", TempDir::readFile(track + "g/f"));
}

TEST_F(SessionTest, BadNamesNeverLeaveTheTrack) {
    auto session = open("s1", true);
    // Only a whole part ".." is refused, which is why "..hidden" passes. Single dots, doubled
    // slashes and a trailing slash are dropped, and a name of which nothing remains is invalid.
    struct Case {
        const char* name;
        const char* message;
        const char* stored;  // path below the track, or null
    } cases[] = {
        {"..", "file name contains /../", nullptr},
        {"a/../../b", "file name contains /../", nullptr},
        {"../Spindrake.info", "file name contains /../", nullptr},
        {"/etc/passwd", "file name is absolute", nullptr},
        {"", "invalid file name", nullptr},
        {"/", "file name is absolute", nullptr},
        {"./.", "invalid file name", nullptr},
        {"./a//b/", "<no exception>", "a/b"},
        {"..hidden", "<no exception>", "..hidden"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.message, upload(*session, c.name, "content")) << c.name;
        if (c.stored != nullptr) {
            EXPECT_EQ("content", TempDir::readFile(sessionDir("s1") + "/track001/" + c.stored));
        }
    }
    EXPECT_EQ(2, session->files());
    // The rules apply to the second argument, the link's name. The first is its target and may be
    // absolute.
    EXPECT_EQ("file name contains /../", thrownMessage([&] { session->link("/tmp", "../x"); }));
    EXPECT_EQ("file name contains /../", thrownMessage([&] { session->mkdir("..", 0755, 0); }));
    // Removing the whole track by an empty name is not possible.
    EXPECT_EQ("invalid file name", thrownMessage([&] { session->remove(""); }));
    EXPECT_TRUE(exists(sessionDir("s1") + "/track001/a/b"));
}

TEST_F(SessionTest, AnnouncedSizesThatDoNotMatchTheData) {
    auto session = open("s1", true);
    // Zero bytes make an empty file.
    EXPECT_EQ("<no exception>", upload(*session, "zero", ""));
    EXPECT_EQ(0, fileSize(sessionDir("s1") + "/track001/zero"));
    // Fewer bytes than announced: the incomplete file is dropped.
    EXPECT_EQ("unexpected end of inStream", upload(*session, "short", "", 100));
    EXPECT_FALSE(exists(sessionDir("s1") + "/track001/short"));
    // More than the session may hold, up to the largest size there is:
    // nothing is written, the bytes are read.
    for (long long size : {1LL << 40, 9223372036854775807LL}) {
        BytesStream in(std::string(70, 'x') + "nextCommand\n");
        // The stream holds only 82 bytes and ends long before the announced size, yet the size
        // error is the one reported. The second size is the largest 64-bit value, so rounding it
        // up or adding a byte in the limit check would overflow.
        EXPECT_EQ("session to big", thrownMessage([&] { session->putFile(in.stream(), "huge", size, 0644, 0); }));
        EXPECT_FALSE(exists(sessionDir("s1") + "/track001/huge"));
    }
    EXPECT_EQ(1, session->files());
    EXPECT_EQ(0, session->size());
    std::vector<std::string> names;
    // Unfinished uploads lie as .upload.* in the session directory, beside the tracks, so a
    // leftover would show up here.
    File::listNames(sessionDir("s1"), names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{".Spindrake.open", "Spindrake.info", "track001"}), names)
        << "no upload is left behind";
    // Data without an open file is read and dropped.
    BytesStream data("12345nextCommand\n");
    EXPECT_EQ("no open file", thrownMessage([&] { session->putFileData(data.stream(), 5); }));
    EXPECT_EQ("nextCommand", data.nextLine());
    // These bytes come from memory, so unlike above there is no stream to keep in step.
    EXPECT_EQ("no open file", thrownMessage([&] { session->putFileContinue("x", 1); }));
}

TEST_F(SessionTest, PieceWiseUploadAndEndWithoutMode) {
    auto session = open("s1", true);
    std::string path = sessionDir("s1") + "/track001/p";
    session->putFileStart("p");
    session->putFileContinue("ab", 2);
    BytesStream in("cdnextCommand\n");
    session->putFileData(in.stream(), 2);
    EXPECT_EQ("nextCommand", in.nextLine());
    // the name appears with the upload's end, never before
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(0, session->files());
    // A negative mode leaves the file with the 0600 it already has. Only this call gives the file
    // its name and counts it.
    session->putFileEnd(-1, 0);
    struct stat after;
    ::stat(path.c_str(), &after);
    EXPECT_EQ("abcd", TempDir::readFile(path));
    EXPECT_EQ(0600u, after.st_mode & 07777);
    EXPECT_EQ(1, session->files());

    // The text has 14 characters and is filled up with 86 zero bytes to the 100 asked for.
    session->putDummyFile("dummy", "/// 100 text *", 100, 0600, 1234567890);
    std::string dummy = TempDir::readFile(sessionDir("s1") + "/track001/dummy");
    EXPECT_EQ(std::string("/// 100 text *") + std::string(86, '\0'), dummy);

    // The missing parent made is created as well; the time is checked on the last directory, deep.
    session->mkdir("made/deep", 0755, 1234567890);
    struct stat made;
    ASSERT_EQ(0, ::stat((sessionDir("s1") + "/track001/made/deep").c_str(), &made));
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    EXPECT_EQ(1234567890, made.st_mtime);
}

// An upload announced to fit in one write unit is an unnamed file until it
// ends: no temporary name in the session directory, nothing under its own
// name. A larger one, one of unknown size and one on a file system without
// unnamed files have the temporary name instead. Either way the name
// appears with the end, replacing what stood there, and an upload that
// never ends leaves nothing and is not counted.
TEST_F(SessionTest, AnUploadHasNoNameUntilItEndsAndSmallOnesNoTemporaryOne) {
    struct Case {
        const char* name;
        long long announced;
        bool unnamedAllowed;
        bool temporaryName;
    } cases[] = {
        {"small", 5, true, false},
        {"one-unit", Session::kUnnamedUploadMax, true, false},
        {"large", Session::kUnnamedUploadMax + 1, true, true},
        {"unknown", -1, true, true},
        {"no-unnamed-files", 5, false, true},
    };
    auto temporaries = [&](const std::string& id) {
        std::vector<std::string> names;
        File::listNames(sessionDir(id), names);
        return std::count_if(names.begin(), names.end(),
                             [](const std::string& n) { return n.rfind(Session::kUploadPrefix, 0) == 0; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session::setUnnamedUploads(c.unnamedAllowed);
        auto session = open(c.name, true);
        std::string path = sessionDir(c.name) + "/track001/d/f";
        EXPECT_EQ("<no exception>", upload(*session, "d/f", "old"));
        session->putFileStart("d/f", c.announced);
        session->putFileContinue("hello", 5);
        EXPECT_EQ(c.temporaryName ? 1 : 0, temporaries(c.name));
        EXPECT_EQ("old", TempDir::readFile(path)) << "replaced only when the upload ends";
        session->putFileEnd(0640, 1000000000);
        EXPECT_EQ("hello", TempDir::readFile(path));
        struct stat st;
        ASSERT_EQ(0, ::stat(path.c_str(), &st));
        EXPECT_EQ(0640u, st.st_mode & 07777);
        EXPECT_EQ(1000000000, st.st_mtime);
        EXPECT_EQ(0, temporaries(c.name));
        // a link at the name is refused, first also when the data fail
        ASSERT_EQ(0, ::symlink("/etc", (sessionDir(c.name) + "/track001/d/lnk").c_str()));
        EXPECT_EQ("file name contains link", upload(*session, "d/lnk", "abc"));
        EXPECT_EQ("file name contains link", upload(*session, "d/lnk", "abc", 100));
        EXPECT_EQ(0, temporaries(c.name));
        struct stat link;
        EXPECT_TRUE(::lstat((sessionDir(c.name) + "/track001/d/lnk").c_str(), &link) == 0 && S_ISLNK(link.st_mode));

        session->putFileStart("d/cut", c.announced);
        session->putFileContinue("hel", 3);
        session.reset();
        EXPECT_FALSE(exists(sessionDir(c.name) + "/track001/d/cut"));
        EXPECT_EQ(0, temporaries(c.name));
        EXPECT_EQ("sizeInKBytes=1\nfiles=2\ntracks=1\n", TempDir::readFile(sessionDir(c.name) + "/Spindrake.info"));
    }
    Session::setUnnamedUploads(true);
}

TEST_F(SessionTest, RemoveNeverFollowsLinks) {
    TempDir outside("outside");
    outside.write("precious", "keep me");
    auto session = open("s1", true);
    EXPECT_EQ("<no exception>", upload(*session, "tree/file", "x"));
    // Removing tree has to delete this link itself and must not descend into the directory behind
    // it.
    session->link(outside.path(), "tree/ln");
    session->remove("tree");
    EXPECT_FALSE(exists(sessionDir("s1") + "/track001/tree"));
    EXPECT_EQ("keep me", outside.read("precious"));
}

TEST_F(SessionTest, ServerTracksAreLinkedWhenNothingNeedsConverting) {
    TempDir server("export");
    std::string cd = std::string(
        "RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x44\xAC\x00\x00"
        "\x10\xB1\x02\x00\x04\x00\x10\x00"
        "data\x00\x00\x00\x00",
        44);
    server.write("cd.wav", cd);
    server.write("disc.iso", "image");
    auto session = open("s1", true);
    session->addServerTrack(server / "cd.wav", "wav");
    session->addServerTrack(server / "disc.iso", "iso");
    char target[512] = {};
    ASSERT_GT(::readlink((sessionDir("s1") + "/track001.wav").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(server / "cd.wav", target);
    EXPECT_TRUE(exists(sessionDir("s1") + "/track002.iso"));
    EXPECT_EQ(2, session->tracks());
    // Track data is never appended through such a link.
    BytesStream in("abcnextCommand\n");
    EXPECT_EQ("no open track", thrownMessage([&] { session->putTrackData(in.stream(), 3); }));
    EXPECT_EQ("nextCommand", in.nextLine());
    EXPECT_EQ("image", server.read("disc.iso"));
    EXPECT_EQ("Cannot open track " + server / "none.mp3" + " on the server",
              thrownMessage([&] { session->addServerTrack(server / "none.mp3", "mp3"); }));
}

class SessionLimitTest : public SessionTest {
protected:
    SessionLimitTest() : SessionTest("maxMBytesPerSession=1\n") {}
};

TEST_F(SessionLimitTest, SizeLimitIsCheckedBeforeWriting) {
    auto full = open("full", true);
    // Exactly 1 MB is still accepted, so the limit itself is allowed and the first byte beyond it
    // is refused.
    full->putDummyFile("fill", "", 1024 * 1024, 0600, 0);
    EXPECT_EQ(1024 * 1024, full->size());
    EXPECT_EQ("session to big", upload(*full, "one", "1"));
    EXPECT_FALSE(exists(sessionDir("full") + "/track001/one"));

    // The limit is counted for each session by itself: full is still open at its limit while this
    // one has 1 KB left, enough for one byte more.
    auto room = open("room", true, 2);
    room->putDummyFile("fill", "", 1023 * 1024, 0600, 0);
    EXPECT_EQ("<no exception>", upload(*room, "one", "1"));
    EXPECT_EQ("1", TempDir::readFile(sessionDir("room") + "/track001/one"));
}

class RemovingSessionTest : public SessionTest {
protected:
    RemovingSessionTest() : SessionTest("removeSessions=on\n") {}
};

TEST_F(RemovingSessionTest, ClosingRemovesTheDirectory) {
    auto session = open("gone", true);
    EXPECT_EQ("<no exception>", upload(*session, "f", "x"));
    EXPECT_TRUE(exists(sessionDir("gone")));
    // With removeSessions=on the end of the session deletes its directory and also takes it out of
    // the store's count.
    session.reset();
    EXPECT_FALSE(exists(sessionDir("gone")));
    EXPECT_EQ(0, store.sessionsTotal());
}

}  // namespace
