// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "integration/BurnSupport.h"
#include "integration/CommandTableSupport.h"
#include "support/Child.h"
#include "support/TestDaemon.h"

// Uploads, sessions and names under attack from clients: the local upload
// shortcut for another local user, sizes that would overflow, file data
// that looks like commands, and user names that would reach other users'
// directories.

using commandtest::Connection;

namespace {

// "secret" for every account (crypt with the salt "jY", salt cut).
const char* kHash = "9unWNl20wPo";

std::string accounts(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + ":" + kHash + ":\n";
    return text;
}

void login(Connection& c, const std::string& user) {
    ASSERT_EQ(c.final("setProtocol 3"), "OK ");
    ASSERT_EQ(c.final("LOGIN " + user + " secret"), "OK LOGIN completed");
}

bool isLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A client of another local user: logs in as alice, uploads the bytes given
// on its standard input as name with the local path named, and prints the
// replies.
const char* kClient = R"(
import socket, sys
port, session, name, local = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
data = sys.stdin.buffer.read()
s = socket.create_connection(("127.0.0.1", port))
s.sendall(b"KVXP\n")
f = s.makefile("rb")
while not f.readline().startswith((b"OK", b"ERR")):
    pass
s.sendall(("setProtocol 3\nLOGIN alice secret\nnewSession %s\nputFileStart %s %s\nputFileContinue %d\n"
           % (session, name, local, len(data))).encode() + data + b"putFileEnd 644 0\nquit\n")
sys.stdout.write(f.read().decode())
)";

// The target of a link in a session ("" for none).
std::string linkTarget(const std::string& link) {
    char target[256];
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    return n >= 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// A local client of the user nobody: links the local files named after the
// output path (each uploaded as name=path with its bytes, read from them),
// says READY, waits for a line, then asks for the image of the session and
// writes it to the output path, with the final reply on its standard output.
const char* kLinkingClient = R"(
import socket, sys
port, session, out, files = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
s = socket.create_connection(("127.0.0.1", port))
s.sendall(b"KVXP\n")
f = s.makefile("rb")
def final():
    while True:
        line = f.readline()
        if not line or line.startswith((b"OK", b"ERR")):
            return line.decode()
final()
s.sendall(("setProtocol 3\nLOGIN alice secret\nnewSession %s\nsetRockRidge\n" % session).encode())
for _ in range(4):
    final()
for pair in files:
    name, local = pair.split("=", 1)
    data = open(local, "rb").read()
    s.sendall(("putFileStart %s %s\nputFileContinue %d\n" % (name, local, len(data))).encode() + data
              + b"putFileEnd 644 0\n")
    sys.stdout.write(final() + final() + final())
sys.stdout.write("READY\n")
sys.stdout.flush()
sys.stdin.readline()
s.sendall(b"createImage\n")
image = b""
while True:
    line = f.readline()
    if line.startswith(b"701 sector "):
        image += f.read(2048)
    elif not line or line.startswith((b"OK", b"ERR")):
        break
open(out, "wb").write(image)
sys.stdout.write(line.decode())
s.sendall(b"quit\n")
f.read()
)";

}  // namespace

// The shortcut links a local file only for a user who may read it: the
// kernel names the owner of the client's socket, and the file's owner and
// mode (and those of the directories on its way) must let that user read
// it. A root-only file is stored from the uploaded bytes.
TEST(UploadHardening, LocalShortcutOnlyForFilesThePeerMayRead) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "needs root, setpriv and python3 to run a client as the user nobody";
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", accounts({"alice"})}}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("shortcut");
    ::chmod(local.path().c_str(), 0755);
    std::string bytes(300, 's');
    local.write("open.bin", bytes);
    ::chmod((local / "open.bin").c_str(), 0644);
    local.write("secret.bin", bytes);
    ::chmod((local / "secret.bin").c_str(), 0600);
    local.mkdir("closed");  // mode 0700: nobody cannot search it
    local.write("closed/inside.bin", bytes);
    ::chmod((local / "closed/inside.bin").c_str(), 0644);

    struct Case {
        std::string session, file;
        bool linked;
    } cases[] = {{"s1", "open.bin", true}, {"s2", "secret.bin", false}, {"s3", "closed/inside.bin", false}};
    for (const Case& c : cases) {
        Child client({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3",
                      "-I", "-c", kClient, std::to_string(daemon.port()), c.session, "f.bin", local / c.file});
        client.send(bytes);
        client.closeStdin();
        std::string replies = client.readAll(60);
        EXPECT_EQ(client.wait(), 0) << replies;
        // the same replies whether linked or stored
        EXPECT_NE(replies.find("OK file created\nOK file continued\nOK file closed\n"), std::string::npos)
            << c.file << ":\n"
            << replies;
        std::string stored = daemon.path("spool/alice-" + c.session + "/track001/f.bin");
        EXPECT_EQ(isLink(stored), c.linked) << c.file;
        // a linked file is named by the daemon's descriptor of it, never by its path
        if (c.linked) {
            EXPECT_EQ(linkTarget(stored).rfind("/proc/self/fd/", 0), 0u) << linkTarget(stored);
        } else {
            EXPECT_EQ(TempDir::readFile(stored), bytes) << c.file;
        }
    }
}

// A linked local file goes onto the disc as it was judged, whatever its
// path leads to later: its owner replaces it, or a directory on its way,
// with a symbolic link to a root-only file (a 0600 file, a file in a 0700
// directory), and the image still holds the bytes that were compared. A
// session resumed later judges each file again by its path: one that
// changed refuses the session's jobs, one that did not is linked again.
TEST(UploadHardening, LinkedLocalFilesAreBurnedAsJudgedNotThroughTheirPaths) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "needs root, setpriv and python3 to run a client as the user nobody";
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", accounts({"alice"})}}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir secrets("secrets");
    ::chmod(secrets.path().c_str(), 0755);
    secrets.write("secret.bin", "root's own secret\n");
    ::chmod((secrets / "secret.bin").c_str(), 0600);
    secrets.mkdir("closed");  // mode 0700
    secrets.write("closed/inside.bin", "closed secret\n");
    ::chmod((secrets / "closed/inside.bin").c_str(), 0644);

    // nobody's own files: one to be replaced, one in a directory to be
    // replaced, one that stays
    TempDir local("linked");
    local.mkdir("dir");
    local.write("mine.bin", "mine as judged\n");
    local.write("dir/inside.bin", "inside as judged\n");
    local.write("kept.bin", "kept as judged\n");
    for (const char* name : {"", "dir", "mine.bin", "dir/inside.bin", "kept.bin"}) {
        std::string path = *name ? local / name : local.path();
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
        ::chmod(path.c_str(), *name && std::string(name).find(".bin") != std::string::npos ? 0644 : 0755);
    }
    Child client({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-I",
                  "-c", kLinkingClient, std::to_string(daemon.port()), "s1", local / "out.iso",
                  "a.bin=" + local / "mine.bin", "b.bin=" + local / "dir/inside.bin", "c.bin=" + local / "kept.bin"});
    ASSERT_TRUE(client.waitFor("READY\n", 60)) << client.output();
    EXPECT_EQ(client.output().find("ERR"), std::string::npos) << client.output();
    std::string track = daemon.path("spool/alice-s1/track001/");
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) EXPECT_TRUE(isLink(track + name)) << name;

    // the owner's swap, after the judgement
    ASSERT_EQ(::unlink((local / "mine.bin").c_str()), 0);
    ASSERT_EQ(::symlink((secrets / "secret.bin").c_str(), (local / "mine.bin").c_str()), 0);
    ASSERT_EQ(::rename((local / "dir").c_str(), (local / "dir.old").c_str()), 0);
    ASSERT_EQ(::symlink((secrets / "closed").c_str(), (local / "dir").c_str()), 0);
    client.send("go\n");
    client.closeStdin();
    EXPECT_NE(client.readAll(burntest::kJobLimit).find("OK cdrecord success"), std::string::npos) << client.output();
    EXPECT_EQ(client.wait(), 0);
    std::string image = local / "out.iso";
    EXPECT_EQ(burntest::isoFile(image, "/a.bin"), "mine as judged\n");
    EXPECT_EQ(burntest::isoFile(image, "/b.bin"), "inside as judged\n");
    EXPECT_EQ(burntest::isoFile(image, "/c.bin"), "kept as judged\n");

    // judged again when a session is resumed: a changed file refuses the
    // job, an unchanged one is linked again
    Child second({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-I",
                  "-c", kLinkingClient, std::to_string(daemon.port()), "s2", local / "out2.iso",
                  "c.bin=" + local / "kept.bin"});
    second.closeStdin();
    EXPECT_NE(second.readAll(burntest::kJobLimit).find("OK cdrecord success"), std::string::npos) << second.output();
    EXPECT_EQ(second.wait(), 0);
    Connection c(daemon.port());
    login(c, "alice");
    ASSERT_EQ(c.command("openSession s1").back(), "OK ");
    EXPECT_EQ(c.final("createImage"), "ERR The local file " + local / "mine.bin" + " has changed since it was linked");
    ASSERT_EQ(c.command("openSession s2").back(), "OK ");
    ASSERT_EQ(c.final("setRockRidge"), "OK ");
    c.client().send("createImage\n");
    std::string bytes;
    for (;;) {
        std::string line = c.client().readLine(burntest::kJobLimit);
        if (line.rfind("701 sector ", 0) == 0) {
            bytes += c.client().readBytes(2048, burntest::kJobLimit);
            continue;
        }
        if (line.empty() || line.rfind("OK", 0) == 0 || line.rfind("ERR", 0) == 0) {
            EXPECT_EQ(line, "OK cdrecord success");
            break;
        }
    }
    secrets.write("again.iso", bytes);
    EXPECT_EQ(burntest::isoFile(secrets / "again.iso", "/c.bin"), "kept as judged\n");
}

// Sizes from the wire are compared with what is left, never added up past
// the largest number: an upload announced with the largest size is refused
// and nothing of it is stored. Sizes and counts from an info file are
// clamped when the store scans the spool and when the session resumes.
TEST(UploadHardening, SizesFromTheWireAndFromInfoFilesNeverOverflow) {
    TestDaemon daemon("anonymousUse off\nmaxMBytesPerSession 1\n", {{"etc/accounts", accounts({"alice"})}});
    daemon.mkdir("spool/alice-bogus");
    daemon.write("spool/alice-bogus/Spindrake.info", "sizeInKBytes=9999999999999999999\nfiles=99999999999\ntracks=1\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    login(c, "alice");
    EXPECT_EQ(c.command("openSession bogus"),
              (std::vector<std::string>{"HINT files 1073741824", "HINT tracks 1", "OK "}));
    EXPECT_TRUE(daemon.waitForLog("sizeInKBytes = 1099511627776")) << daemon.log();
    ASSERT_EQ(c.final("newSession big"), "OK ");
    c.client().send("putFile x 9223372036854775807 644 0\n" + std::string(5 << 20, 'x'));
    ::shutdown(c.client().fd(), SHUT_WR);
    EXPECT_EQ(c.client().readUntilFinal().back(), "ERR session to big");
    EXPECT_TRUE(c.client().closedByServer());
    struct stat st;
    EXPECT_NE(::lstat(daemon.path("spool/alice-big/track001/x").c_str(), &st), 0);
}

// A refused upload skips exactly the bytes it announced before it answers:
// file data that holds command lines runs none of them, and the next
// command is answered in step.
TEST(UploadHardening, RefusedUploadsSkipTheirData) {
    TestDaemon daemon("anonymousUse off\nMP3decoding off\noggDecoding off\n", {{"etc/accounts", accounts({"alice"})}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string data = "changePassword hacked\nremove keep\nnewAccount mallory m@example.org\n";
    std::string size = std::to_string(data.size());
    struct Case {
        std::string line, refusal;
        bool session;
    } cases[] = {
        {"putFile evil " + size + " 644 0", "ERR Anonymous use is not permitted.", false},
        {"putFile evil " + size + " 644 0", "ERR no open session", false},
        {"putTrack wav " + size, "ERR no open session", false},
        {"putFileContinue " + size, "ERR no open session", false},
        {"putFile a/../../evil " + size + " 644 0", "ERR file name contains /../", true},
        {"putFile evil " + size + " 9x9 0", "ERR error in command", true},
        {"putFile evil " + size + " 644 noon", "ERR error in command", true},
        {"putFile evil " + size + " 644", "ERR error in command", true},
        {"putTrack mp3 " + size, "ERR no MP3 decoding", true},
        {"putTrack ogg " + size, "ERR no ogg decoding", true},
    };
    Connection c(daemon.port());
    bool loggedIn = false;
    for (const Case& k : cases) {
        if (k.refusal != "ERR Anonymous use is not permitted." && !loggedIn) {
            login(c, "alice");
            loggedIn = true;
        }
        if (k.session && c.final("newSession s1") == "OK ") {
            c.client().send("putFile keep 1 644 0\nk");
            ASSERT_EQ(c.client().readUntilFinal().back(), "OK file stored");
        }
        c.client().send(k.line + "\n" + data);
        EXPECT_EQ(c.client().readUntilFinal().back(), k.refusal) << k.line;
        EXPECT_EQ(c.final("setProtocol x"), "ERR invalid") << k.line << ": out of step";
    }
    EXPECT_EQ(TempDir::readFile(daemon.path("spool/alice-s1/track001/keep")), "k");
    // the login gave alice's password a salted hash; the password is hers still
    std::string stored = daemon.read("etc/accounts");
    EXPECT_EQ(stored.rfind("alice:$6$", 0), 0u) << stored;
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 1) << stored;
    Connection again(daemon.port());
    login(again, "alice");
}

// A command line longer than 1,023 bytes is refused as a whole, and the data
// it announces is skipped with it: nothing of the name or the file's bytes
// runs as a command (a tree of four 250-character directories once changed
// the uploader's password). A line of 1,023 bytes is still one command.
TEST(UploadHardening, OverLongLinesAreRefusedWithTheirData) {
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", accounts({"alice"})}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string data = "changePassword hijacked\nremove keep\n";
    std::string size = std::to_string(data.size());
    std::string deep;
    for (char d : {'a', 'b', 'c', 'd'}) deep += std::string(250, d) + "/";
    Connection c(daemon.port());
    login(c, "alice");
    ASSERT_EQ(c.final("newSession s1"), "OK ");
    c.client().send("putFile keep 1 644 0\nk");
    ASSERT_EQ(c.client().readUntilFinal().back(), "OK file stored");
    for (const std::string& line : {"putFile " + deep + "file " + size + " 644 0\n" + data,
                                    "putFile " + deep + "file " + size + " 644 0\r\n" + data,
                                    "putTrack wav" + std::string(1100, ' ') + size + "\n" + data,
                                    "mkdir " + deep + std::string(250, 'e') + " 755 0\n"}) {
        c.client().send(line);
        EXPECT_EQ(c.client().readUntilFinal().back(), "ERR line too long") << line.substr(0, 40);
        EXPECT_EQ(c.final("setProtocol x"), "ERR invalid") << line.substr(0, 40) << ": out of step";
    }
    EXPECT_EQ(c.final("noop" + std::string(1019, ' ')), "OK ");
    EXPECT_EQ(c.final("setProtocol x"), "ERR invalid") << "a line of 1,023 bytes is one command";
    EXPECT_EQ(TempDir::readFile(daemon.path("spool/alice-s1/track001/keep")), "k");
    Connection again(daemon.port());
    login(again, "alice");
}

// "." is no user name, as ".." is not; two long names that share the
// beginning cut for the session directory still get sessions of their own.
TEST(UploadHardening, UserNamesNeverReachOtherUsersDirectories) {
    std::string first = std::string(63, 'u') + "1" + std::string(6, 'x');
    std::string second = std::string(63, 'u') + "2" + std::string(6, 'x');
    TestDaemon daemon("anonymousUse off\nmanagedAccounts off\n",
                      {{"etc/accounts", accounts({"alice", ".", first, second})}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    {
        Connection c(daemon.port());
        ASSERT_EQ(c.final("setProtocol 3"), "OK ");
        EXPECT_EQ(c.final("LOGIN . secret"), "ERR invalid user name");
        EXPECT_EQ(c.final("newAccount . dot@example.org"), "ERR invalid user name");
    }
    {
        Connection c(daemon.port());
        login(c, first);
        ASSERT_EQ(c.final("newSession shared"), "OK ");
        c.client().send("putFile mine 4 644 0\nmine");
        ASSERT_EQ(c.client().readUntilFinal().back(), "OK file stored");
    }
    Connection c(daemon.port());
    login(c, second);
    EXPECT_EQ(c.command("openSession shared"), (std::vector<std::string>{"HINT files 0", "HINT tracks 0", "OK "}));
}
