// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "integration/BurnSupport.h"

// Symbolic links a client stores (putLink): kept as links on a Rock Ridge
// disc and never followed by the daemon or its tools, whatever they name;
// and a session holds links of the server or of the client, never both.

using namespace burntest;

namespace {

// "alice" with the password "secret".
const char kAccounts[] = "alice:9unWNl20wPo:\n";

bool isLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void login(Connection& c) {
    ASSERT_EQ(c.greeting().back(), "OK connected");
    ASSERT_EQ(c.final("setProtocol 4"), "OK ");
    ASSERT_EQ(c.final("login alice secret"), "OK LOGIN completed");
}

// An upload of data through the local shortcut, naming localPath.
std::string uploadLocal(Connection& c, const std::string& name, const std::string& localPath,
                        const std::string& data) {
    EXPECT_EQ(c.final("putFileStart " + name + " " + localPath), "OK file created");
    c.client().send("putFileContinue " + std::to_string(data.size()) + "\n" + data);
    EXPECT_EQ(c.client().readUntilFinal().back(), "OK file continued");
    return c.final("putFileEnd 644 0");
}

}  // namespace

// A link into the tree, one to /etc/passwd and one to a file outside the
// session burned with Rock Ridge and verified, on a CD and on a DVD (whose
// writer tool runs the image tool): the disc holds each as a link with its
// target and no byte of what the outer ones point to.
TEST(SymbolicLinks, ClientLinksAreBurnedAsLinksNeverFollowed) {
    TempDir local("client-links");
    const std::string secret = "a secret of the daemon's user, outside every session\n";
    local.write("secret.txt", secret);
    for (const char* medium : {"CD-R", "DVD+R"}) {
        SCOPED_TRACE(medium);
        DriveLayout layout;
        layout.writers = {medium};
        TestDaemon daemon(onDrives(layout, "verify 1\n"));
        ASSERT_TRUE(daemon.start()) << daemon.log();
        Connection c(daemon.port());
        openSession(c);
        uploadSample(c);
        EXPECT_EQ(c.final("putLink inner a.txt"), "OK link stored");
        EXPECT_EQ(c.final("putLink dir/up ../a.txt"), "OK link stored");
        EXPECT_EQ(c.final("putLink passwd /etc/passwd"), "OK link stored");
        EXPECT_EQ(c.final("putLink secret " + local / "secret.txt"), "OK link stored");
        ASSERT_EQ(c.final("setVerify"), "OK ");
        ASSERT_EQ(c.final(std::string("setMedium ") + medium), "OK ");
        std::vector<std::string> lines = job(c, "burnSession");
        ASSERT_EQ(lines.back(), "OK cdrecord success") << joined(lines);
        // the verifier compared the links as links
        EXPECT_TRUE(has(lines, "KVXverify verify OK: no differences")) << joined(lines);

        std::vector<std::string> discs = takenDiscs(daemon.discs()[0]);
        ASSERT_EQ(discs.size(), 1u) << daemon.log();
        expectSampleOn(discs[0]);
        std::string listing = runTool({"/usr/bin/isoinfo", "-i", discs[0], "-R", "-l"});
        for (const char* link : {" inner -> a.txt", " up -> ../a.txt", " passwd -> /etc/passwd"})
            EXPECT_NE(listing.find(link), std::string::npos) << link << "\n" << listing;
        EXPECT_NE(listing.find(" secret -> " + local / "secret.txt"), std::string::npos) << listing;
        std::string disc = TempDir::readFile(discs[0]);
        EXPECT_EQ(disc.find(secret), std::string::npos);
        EXPECT_EQ(disc.find("root:x:0:0:"), std::string::npos);
    }
}

// The refusals of putLink: its words, its name and its target.
TEST(SymbolicLinks, PutLinkChecksItsWords) {
    TestDaemon daemon;
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    ASSERT_EQ(c.greeting().back(), "OK connected");
    ASSERT_EQ(c.final("setProtocol 4"), "OK ");
    EXPECT_EQ(c.final("putLink a b"), "ERR no open session");
    ASSERT_EQ(c.final("newSession"), "OK ");
    EXPECT_EQ(c.final("putLink a"), "ERR error in command");
    EXPECT_EQ(c.final("putLink a b c"), "ERR error in command");
    EXPECT_EQ(c.final("putLink ../a b"), "ERR file name contains /../");
    EXPECT_EQ(c.final("putLink /a b"), "ERR file name is absolute");
    EXPECT_EQ(c.final("putLink a b%0Ac"), "ERR link target contains a control character");
    EXPECT_EQ(c.final("putLink dir/a b%20c"), "OK link stored");
    // nothing is stored through a link, also not another link
    EXPECT_EQ(c.final("putLink dir/a/b c"), "ERR file name contains link");
    EXPECT_EQ(c.final("putLink dir/a c"), "ERR file name contains link");
    EXPECT_EQ(put(c, "dir/a/f", "x"), "ERR file name contains link");
}

// A session with a file linked by the local upload shortcut refuses a
// client's link; one with a client's link stores the shortcut's upload as
// a copy and refuses files of the export directory, also when resumed.
TEST(SymbolicLinks, ASessionHoldsLinksOfTheServerOrOfTheClient) {
    TestDaemon daemon("anonymousUse on\n", {{"etc/accounts", kAccounts}}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    daemon.write("export/data.bin", "exported\n");
    TempDir local("link-kinds");
    const std::string data = "the same bytes here and there\n";
    local.write("small.bin", data);

    Connection c(daemon.port());
    login(c);
    ASSERT_EQ(c.final("newSession server"), "OK ");
    ASSERT_EQ(uploadLocal(c, "small.bin", local / "small.bin", data), "OK file closed");
    ASSERT_TRUE(isLink(daemon.path("spool/alice-server/track001/small.bin")));
    EXPECT_EQ(c.final("putLink l small.bin"),
              "ERR symbolic links cannot be stored in a session that holds files linked on the server");

    ASSERT_EQ(c.final("newSession exported"), "OK ");
    ASSERT_EQ(c.final("linkFile data.bin data.bin"), "OK file linked");
    EXPECT_EQ(c.final("putLink l data.bin"),
              "ERR symbolic links cannot be stored in a session that holds files linked on the server");

    ASSERT_EQ(c.final("newSession client"), "OK ");
    ASSERT_EQ(c.final("putLink l small.bin"), "OK link stored");
    ASSERT_EQ(uploadLocal(c, "small.bin", local / "small.bin", data), "OK file closed");
    std::string track = daemon.path("spool/alice-client/track001/");
    EXPECT_FALSE(isLink(track + "small.bin"));
    EXPECT_EQ(TempDir::readFile(track + "small.bin"), data);
    EXPECT_EQ(c.final("linkFile data.bin data.bin"),
              "ERR files of the server cannot be linked into a session that holds symbolic links");
    ASSERT_EQ(c.final("closeSession"), "OK ");

    Connection again(daemon.port());
    login(again);
    std::vector<std::string> opened = again.command("openSession client");
    ASSERT_EQ(opened.back(), "OK ");
    EXPECT_EQ(again.final("linkFile data.bin data.bin"),
              "ERR files of the server cannot be linked into a session that holds symbolic links");
    EXPECT_EQ(again.final("putLink m small.bin"), "OK link stored");
}
