// SPDX-License-Identifier: GPL-2.0-or-later
#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/File.h"
#include "integration/CommandTableSupport.h"
#include "support/Child.h"
#include "support/FreePort.h"
#include "support/TestDaemon.h"

// Accounts, the session queue, resuming after a crash and audio tracks,
// seen by clients of a real daemon.

using commandtest::Connection;

namespace {

long long sizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The size of the upload in progress in a session directory, -1 for none.
long long uploadBytes(const std::string& session) {
    std::vector<std::string> names;
    File::listNames(session, names);
    for (const std::string& name : names)
        if (name.rfind(".upload.", 0) == 0) return sizeOf(session + "/" + name);
    return -1;
}

// "alice" with the password "secret" in the old form (crypt with the salt
// "jY", salt cut), which the first login rewrites.
const char* kAlice = "alice:9unWNl20wPo:\n";

void loginAlice(Connection& c) {
    ASSERT_EQ(c.final("setProtocol 4"), "OK ");
    ASSERT_EQ(c.final("login alice secret"), "OK LOGIN completed");
}

uint32_t little32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

uint32_t little16(const std::string& bytes, size_t at) {
    return little32(bytes.substr(at, 2) + std::string(2, '\0'), 0);
}

bool run(const std::vector<std::string>& argv) {
    Child child(argv);
    child.closeStdin();
    child.readAll(120);
    return child.wait() == 0;
}

}  // namespace

// Every character of a password counts: an account of the old form (one
// shared salt, eight characters) logs in once with its password and is then
// kept as a salted SHA-512 hash; a changed password is stored the same way.
TEST(AccountsAndSessions, PasswordsAreKeptAsSaltedHashes) {
    // "Secret123456" in the old form: crypt() with the salt "jY", salt cut.
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", "ann:x:\nalice:LTL61tgGuJU:a@example.org\n"}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    auto login = [&](const std::string& password) {
        Connection c(daemon.port());
        EXPECT_EQ(c.final("setProtocol 4"), "OK ");
        return c.final("login alice " + password);
    };
    EXPECT_EQ(login("Secret123456"), "OK LOGIN completed");
    std::string accounts = daemon.read("etc/accounts");
    EXPECT_EQ(accounts.rfind("ann:x:\nalice:$6$", 0), 0u) << accounts;
    EXPECT_EQ(accounts.substr(accounts.size() - 15), ":a@example.org\n") << accounts;
    EXPECT_EQ(login("Secret12WRONG"), "ERR Invalid password.");
    EXPECT_EQ(login("Secret123456"), "OK LOGIN completed");

    Connection c(daemon.port());
    EXPECT_EQ(c.final("setProtocol 4"), "OK ");
    ASSERT_EQ(c.final("login alice Secret123456"), "OK LOGIN completed");
    EXPECT_EQ(c.final("changePassword Another98765"), "OK ");
    std::string changed = daemon.read("etc/accounts");
    EXPECT_EQ(changed.rfind("ann:x:\nalice:$6$", 0), 0u) << changed;
    EXPECT_NE(changed, accounts);
    EXPECT_EQ(login("Another9WRONG"), "ERR Invalid password.");
    EXPECT_EQ(login("Another98765"), "OK LOGIN completed");
}

// An account made with the account tool logs in from protocol level 3 on;
// the password can be changed over the protocol; self-service accounts are
// only kept when their mail went out.
TEST(AccountsAndSessions, AccountToolLoginPasswordChangeAndNewAccount) {
    TestDaemon daemon("anonymousUse off\n");
    Child add({daemontest::programDir() + "/KVXuseradd", "bob"}, {"CONFIGDIR=" + daemon.path("etc")});
    ASSERT_TRUE(add.waitFor("Enter password for bob: ")) << add.output();
    add.send("first-pw\n");
    add.readAll();
    ASSERT_EQ(add.wait(), 0) << add.output();
    std::string accounts = TempDir::readFile(daemon.path("etc/accounts"));
    EXPECT_EQ(accounts.rfind("bob:", 0), 0u) << accounts;
    EXPECT_EQ(accounts.find("first-pw"), std::string::npos) << "the password is stored hashed";

    ASSERT_TRUE(daemon.start()) << daemon.log();
    {
        Connection c(daemon.port());
        ASSERT_EQ(c.greeting().back(), "OK connected");
        EXPECT_EQ(c.final("setProtocol 3"), "OK ");
        EXPECT_EQ(c.final("login bob wrong"), "ERR Invalid password.");
        EXPECT_EQ(c.final("newSession s1"), "ERR Anonymous use is not permitted.");
        EXPECT_EQ(c.final("login nobody first-pw"), "ERR Unknown user.");
        EXPECT_EQ(c.final("login bob first-pw"), "OK LOGIN completed");
        EXPECT_EQ(c.final("newSession s1"), "OK ");
        EXPECT_EQ(c.final("changePassword second-password"), "OK ");
        EXPECT_EQ(c.final("changePassword"), "ERR error in command");
    }
    EXPECT_EQ(daemon.log().find("second-password"), std::string::npos) << "no password is logged";
    {
        Connection c(daemon.port());
        EXPECT_EQ(c.final("setProtocol 4"), "OK ");
        EXPECT_EQ(c.final("login bob first-pw"), "ERR Invalid password.");
        EXPECT_EQ(c.final("login bob second-password"), "OK LOGIN completed");
    }

    // Without a mail that went out no account stays: an address that could
    // be read as an option is never handed to the mail program, and this
    // machine has none for any other address.
    Connection c(daemon.port());
    EXPECT_EQ(c.final("setProtocol 4"), "OK ");
    accounts = TempDir::readFile(daemon.path("etc/accounts"));
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {"newAccount carol -oQ/tmp/x", "ERR Sending an eMail to -oQ/tmp/x failed."},
        {"newAccount carol", "ERR error in command"},
        {"newAccount bob bob@example.org", "ERR ID already in use."},
        {"newAccount sessions carol@example.org", "ERR reserved user name"},
        {"newAccount a..b carol@example.org", "ERR invalid user name"},
        {"newAccount a%3Ab carol@example.org", "ERR invalid user name"},
    };
    for (const Case& k : cases) EXPECT_EQ(c.final(k.line), k.reply) << k.line;
    if (::access("/usr/bin/mail", X_OK) != 0) {
        EXPECT_EQ(c.final("newAccount carol carol@example.org"), "ERR Sending an eMail to carol@example.org failed.");
    }
    EXPECT_EQ(TempDir::readFile(daemon.path("etc/accounts")), accounts);
    EXPECT_EQ(c.final("login carol x"), "ERR Unknown user.");
}

// A self-service account whose mail went out is kept: the mail program
// (the test's own, named by mailPath) gets the address and the password,
// which then logs in.
TEST(AccountsAndSessions, NewAccountWhoseMailGoesOut) {
    TempDir mail("mail");
    mail.write("mail", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + mail / "args" + "\ncat > " + mail / "body" + "\n");
    ASSERT_EQ(::chmod((mail / "mail").c_str(), 0700), 0);
    TestDaemon daemon("anonymousUse off\nmailPath " + mail / "mail" + "\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    ASSERT_EQ(c.final("setProtocol 4"), "OK ");
    EXPECT_EQ(c.final("newAccount carol carol@example.org"), "OK added");
    EXPECT_EQ(mail.read("args"), "-s\nMarrowlight Account\ncarol@example.org\n");
    std::string body = mail.read("body");
    const std::string head = "User: carol, Password: ";
    ASSERT_EQ(body.rfind(head, 0), 0u) << body;
    std::string password = body.substr(head.size(), body.find('\n') - head.size());
    EXPECT_FALSE(password.empty());
    EXPECT_EQ(TempDir::readFile(daemon.path("etc/accounts")).find(password), std::string::npos) << "stored hashed";
    EXPECT_EQ(c.final("login carol " + password), "OK LOGIN completed");
    EXPECT_EQ(c.final("newSession s1"), "OK ");
}

// With PAM, the root gate is never asked for root, an account below
// PAMMinUid or a name that is no account; and logins from one address take
// turns, one PAM check at a time, even when they come on several
// connections at once. (A script stands in for the root gate.)
TEST(AccountsAndSessions, PamLoginsSkipLowAccountsAndTakeTurnsPerAddress) {
    struct passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid < 1000) GTEST_SKIP() << "needs the account nobody of a high user id";
    TestDaemon daemon("anonymousUse off\nPAM on\n");
    std::string dir = daemon.path("gate.d");
    ::mkdir(dir.c_str(), 0755);
    daemon.write("gate", "#!/bin/sh\n[ \"$1\" = -pam ] || exit 0\nread user\nread password\n"
                         "mkdir " + dir + "/inside 2>/dev/null || echo overlap >> " + dir + "/overlaps\n"
                         "echo \"$user\" >> " + dir + "/asked\nsleep 0.3\nrmdir " + dir + "/inside 2>/dev/null\n"
                         "if [ \"$user\" = nobody ] && [ \"$password\" = good ]; then\n"
                         "  echo 'PAM: user authenticated'; exit 0\nfi\necho 'KVXrootGate: PAM: login refused'; exit 1\n");
    ::chmod(daemon.path("gate").c_str(), 0755);
    daemon.write("etc/config", daemon.read("etc/config") + "rootGatePath " + daemon.path("gate") + "\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    {
        Connection c(daemon.port());
        ASSERT_EQ(c.final("setProtocol 3"), "OK ");
        for (const char* user : {"root", "daemon", "no-such-account-here"})
            EXPECT_EQ(c.final(std::string("login ") + user + " good"), "ERR Could not authenticate with PAM") << user;
    }
    EXPECT_EQ(TempDir::readFile(dir + "/asked"), "") << "the gate was not asked";

    std::vector<std::unique_ptr<Connection>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back(new Connection(daemon.port()));
        ASSERT_EQ(clients.back()->final("setProtocol 3"), "OK ");
    }
    for (auto& client : clients) client->client().send("login nobody good\n");
    for (auto& client : clients) EXPECT_EQ(client->client().readUntilFinal(120).back(), "OK LOGIN completed");
    EXPECT_EQ(TempDir::readFile(dir + "/asked"), "nobody\nnobody\nnobody\nnobody\n");
    EXPECT_EQ(TempDir::readFile(dir + "/overlaps"), "") << "one check at a time";
}

// With one open session allowed the second client waits, told its rank,
// until the first closes; a third one that cancels leaves the queue and its
// connection stays in step.
TEST(AccountsAndSessions, SessionQueueWaitsWithRankHintsAndCancels) {
    TestDaemon daemon("maxOpenSessions 1\n");
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection first(daemon.port());
    Connection second(daemon.port());
    Connection third(daemon.port());
    ASSERT_EQ(first.final("newSession"), "OK ");

    second.client().send("newSession\n");
    EXPECT_EQ(second.client().readLine(), "HINT rank 1");
    third.client().send("newSession\n");
    EXPECT_EQ(third.client().readLine(), "HINT rank 2");

    EXPECT_EQ(first.final("closeSession"), "OK ");
    std::vector<std::string> granted = second.client().readUntilFinal();
    EXPECT_EQ(granted.back(), "OK ");
    EXPECT_EQ(granted.size(), 1u) << "no further hint before the session: " << granted.front();
    EXPECT_EQ(third.client().readLine(), "HINT rank 1");

    third.client().send("cancel\n");
    EXPECT_EQ(third.client().readUntilFinal().back(), "ERR Waiting for session cancelled.");
    EXPECT_EQ(third.final("noop"), "OK ");
    third.client().send("putFile a 1 644 0\nx");
    EXPECT_EQ(third.client().readUntilFinal().back(), "ERR no open session");
    EXPECT_EQ(second.final("closeSession"), "OK ");
    EXPECT_EQ(third.final("newSession"), "OK ");
}

// A daemon killed in the middle of an upload loses only the file that was
// arriving: what was stored before is intact and the session resumes with
// the counts of the stored files.
TEST(AccountsAndSessions, KilledDaemonLeavesTheStoredFilesAndTheSessionResumes) {
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", kAlice}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string small = "first file\n";
    std::string large(3 << 20, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) >> 5);
    std::string session = daemon.path("spool/alice-keep");
    std::string track = session + "/track001/";
    {
        Connection c(daemon.port());
        loginAlice(c);
        ASSERT_EQ(c.final("newSession keep"), "OK ");
        c.client().send("putFile a.txt " + std::to_string(small.size()) + " 644 1000000000\n" + small);
        ASSERT_EQ(c.client().readUntilFinal().back(), "OK file stored");
        c.client().send("putFile dir/b.bin " + std::to_string(large.size()) + " 600 1000000000\n" + large);
        ASSERT_EQ(c.client().readUntilFinal().back(), "OK file stored");
        c.client().send("putFile c.bin 100000000 644 0\n" + std::string(1 << 20, 'c'));
        ASSERT_TRUE(daemontest::eventually([&] { return uploadBytes(session) >= (1 << 20); }, 60));
        daemon.kill();
    }
    EXPECT_EQ(TempDir::readFile(track + "a.txt"), small);
    EXPECT_TRUE(TempDir::readFile(track + "dir/b.bin") == large) << "b.bin differs after the kill";
    EXPECT_EQ(sizeOf(track + "c.bin"), -1) << "an interrupted upload never has its name";

    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    loginAlice(c);
    std::vector<std::string> reply = c.command("openSession keep");
    EXPECT_EQ(reply, (std::vector<std::string>{"HINT files 2", "HINT tracks 1", "OK "}));
    EXPECT_EQ(uploadBytes(session), -1) << "the resumed session removed the leftover";

    // A client that goes away mid-file leaves no file either.
    {
        Connection gone(daemon.port());
        loginAlice(gone);
        ASSERT_EQ(gone.final("newSession gone"), "OK ");
        gone.client().send("putFile e.bin 1000000 644 0\n" + std::string(300000, 'e'));
        std::string other = daemon.path("spool/alice-gone");
        ASSERT_TRUE(daemontest::eventually([&] { return uploadBytes(other) > 0; }, 60));
        gone.client().close();
        ASSERT_TRUE(daemontest::eventually([&] { return uploadBytes(other) == -1; }, 60));
        EXPECT_EQ(sizeOf(other + "/track001/e.bin"), -1);
        EXPECT_EQ(TempDir::readFile(other + "/Spindrake.info"), "sizeInKBytes=0\nfiles=0\ntracks=1\n");
    }
    EXPECT_EQ(TempDir::readFile(track + "a.txt"), small);
    EXPECT_TRUE(TempDir::readFile(track + "dir/b.bin") == large);
    // The resumed session goes on after its stored tracks.
    c.client().send("putFile d.txt 2 644 0\nd\n");
    EXPECT_EQ(c.client().readUntilFinal().back(), "OK file stored");
    EXPECT_EQ(TempDir::readFile(daemon.path("spool/alice-keep/track002/d.txt")), "d\n");
}

// A small upload in progress has no name at all: neither its own nor a
// temporary one in the session directory. Killed, the daemon leaves
// nothing of it, and the session resumes with the files stored before.
TEST(AccountsAndSessions, AKilledSmallUploadLeavesNoNameAndNoFile) {
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", kAlice}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::string session = daemon.path("spool/alice-small");
    // The upload file the daemon holds open in the track, by its name
    // there or, for an unnamed one, as the descriptor's deleted path.
    auto uploadOpen = [&] {
        std::vector<std::string> fds;
        std::string dir = "/proc/" + std::to_string(daemon.pid()) + "/fd";
        File::listNames(dir, fds);
        for (const std::string& fd : fds) {
            char target[4096];
            ssize_t n = ::readlink((dir + "/" + fd).c_str(), target, sizeof target - 1);
            std::string text = n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
            if (text.rfind(session + "/", 0) == 0 && (text.find("/.upload.") != std::string::npos ||
                                                      text.find(" (deleted)") != std::string::npos))
                return true;
        }
        return false;
    };
    {
        Connection c(daemon.port());
        loginAlice(c);
        ASSERT_EQ(c.final("newSession small"), "OK ");
        c.client().send("putFile a.txt 2 644 0\na\n");
        ASSERT_EQ(c.client().readUntilFinal().back(), "OK file stored");
        c.client().send("putFile c.bin 100000 644 0\n" + std::string(60000, 'c'));
        ASSERT_TRUE(daemontest::eventually(uploadOpen, 60));
        EXPECT_EQ(uploadBytes(session), -1) << "a small upload has no temporary name";
        EXPECT_EQ(sizeOf(session + "/track001/c.bin"), -1);
        daemon.kill();
    }
    std::vector<std::string> left;
    File::listNames(session + "/track001", left);
    EXPECT_EQ(left, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(uploadBytes(session), -1);

    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    loginAlice(c);
    EXPECT_EQ(c.command("openSession small"), (std::vector<std::string>{"HINT files 1", "HINT tracks 1", "OK "}));
    EXPECT_EQ(TempDir::readFile(session + "/track001/a.txt"), "a\n");
}

// An MP3 sent in two putTrack parts feeds one decoder: the track is the
// decoding of the whole file behind one CD audio header.
TEST(AccountsAndSessions, MP3InTwoPartsIsOneContinuousTrack) {
    for (const char* tool : {"/usr/bin/sox", "/usr/bin/lame", "/usr/bin/mpg123"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    TestDaemon daemon("anonymousUse off\nMP3decoding on\n", {{"etc/accounts", kAlice}});
    std::string tone = daemon.path("tone.wav"), mp3 = daemon.path("tone.mp3");
    ASSERT_TRUE(run({"/usr/bin/sox", "-n", "-r", "32000", "-c", "1", "-b", "16", tone, "synth", "3", "sine", "440"}));
    ASSERT_TRUE(run({"/usr/bin/lame", "--quiet", "-b", "128", tone, mp3}));
    std::string bytes = TempDir::readFile(mp3);
    ASSERT_GT(bytes.size(), 20000u);
    Child decoder({"/usr/bin/mpg123", "-q", "-r", "44100", "-s", "--stereo", mp3});
    decoder.closeStdin();
    std::string whole = decoder.readAll(120);
    ASSERT_EQ(decoder.wait(), 0);
    ASSERT_GT(whole.size(), 3u * 44100 * 4 - 10000);

    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    loginAlice(c);
    ASSERT_EQ(c.final("newSession tone"), "OK ");
    size_t half = bytes.size() / 2 + 1;  // inside a frame
    c.client().send("putTrack mp3 " + std::to_string(half) + "\n" + bytes.substr(0, half));
    EXPECT_EQ(c.client().readUntilFinal().back(), "OK file stored");
    c.client().send("putTrack continue " + std::to_string(bytes.size() - half) + "\n" + bytes.substr(half));
    EXPECT_EQ(c.client().readUntilFinal().back(), "OK file stored");
    EXPECT_EQ(c.final("closeSession"), "OK ");

    std::string wav = TempDir::readFile(daemon.path("spool/alice-tone/track001.wav"));
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(little16(wav, 22), 2u) << "channels";
    EXPECT_EQ(little32(wav, 24), 44100u) << "samples per second";
    EXPECT_EQ(little16(wav, 34), 16u) << "bits per sample";
    EXPECT_EQ(little32(wav, 40), wav.size() - 44);
    EXPECT_EQ(little32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.size() - 44, whole.size());
    EXPECT_TRUE(wav.substr(44) == whole) << "the track is not the decoding of the whole file";
    EXPECT_TRUE(daemon.log().find("unexpected end of converter") == std::string::npos);
}

// A client that leaves with quit and resumes its session at once on a new
// connection (what the client does for a burn after an upload) finds the
// session free: the answer to quit comes after the session was given back.
TEST(AccountsAndSessions, ASessionLeftWithQuitIsFreeAtOnce) {
    TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", kAlice}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    {
        Connection c(daemon.port());
        loginAlice(c);
        ASSERT_EQ(c.final("newSession again"), "OK ");
        ASSERT_EQ(c.final("quit"), "OK ");
    }
    for (int round = 0; round < 25; ++round) {
        Connection c(daemon.port());
        loginAlice(c);
        std::vector<std::string> reply = c.command("openSession again");
        ASSERT_EQ(reply.back(), "OK ") << "round " << round;
        c.client().send("putFile f" + std::to_string(round) + " 1 644 0\nx");
        ASSERT_EQ(c.client().readUntilFinal().back(), "OK file stored");
        ASSERT_EQ(c.final("quit"), "OK ");
    }
}
