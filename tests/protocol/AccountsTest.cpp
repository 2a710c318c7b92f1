// SPDX-License-Identifier: GPL-2.0-or-later
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "config/Config.h"
#include "config/ConfigPassword.h"
#include "core/Exception.h"
#include "protocol/Accounts.h"
#include "support/Child.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ThrownMessage.h"

namespace {

// A configuration directory of the test's own; settings are configuration
// lines. Scripts written into it stand in for the root gate and the mail
// program.
class AccountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A gate or mail program that ends early must not end the test.
        std::signal(SIGPIPE, SIG_IGN);
        // Gives each test a working default; a test that needs other settings calls configure()
        // again.
        configure("");
    }
    void TearDown() override {
        // The mail program is set for the whole class, not for one object, so it would otherwise
        // stay in force for later tests.
        Accounts::setMailProgram("");
        // The accounts were built on *config, so they go before it.
        accounts.reset();
        config.reset();
        if (oldConfigDir_)
            ::setenv("CONFIGDIR", oldConfigDir_->c_str(), 1);
        else
            ::unsetenv("CONFIGDIR");
    }
    // Replaces the whole configuration: settings of an earlier call do not add up. The accounts
    // file is not touched, so accounts made before a second call are still there.
    void configure(const std::string& settings) {
        // Only the first call may save CONFIGDIR. A later one would find the test's own directory
        // there and TearDown would restore that.
        if (!config) {
            const char* old = std::getenv("CONFIGDIR");
            if (old != nullptr) oldConfigDir_ = old;
            dir.mkdir("etc");
            ::setenv("CONFIGDIR", (dir / "etc").c_str(), 1);
        }
        // The old accounts must be gone before the Config they were built on is replaced below.
        accounts.reset();
        // The PAM debug line is selected by name, so no other class writes traces.
        dir.write("etc/config", "logDir=" + log.dir() + "\nlogLevel=3\ndebug=PAM4Spindrake\n" + settings);
        config = std::make_unique<Config>();
        config->readFiles();
        accounts = std::make_unique<Accounts>(*config);
    }
    std::string accountsFile() const { return dir / "etc/accounts"; }
    std::string script(const std::string& name, const std::string& body) {
        dir.write(name, "#!/bin/sh\n" + body);
        ::chmod((dir / name).c_str(), 0700);
        return dir / name;
    }
    // Runs the daemon program under the name of an account tool.
    int tool(const std::string& role, const std::string& user, const std::string& input, std::string& output) {
        std::string program = std::string(SPINDRAKE_BINARY);
        // Swaps the file name and keeps the directory: "/b/prog" with the role "KVXpasswd" gives
        // "/b/KVXpasswd". Without a slash, npos + 1 wraps to 0 and the role alone is left.
        program = program.substr(0, program.rfind('/') + 1) + role;
        Child child({program, user}, {"CONFIGDIR=" + dir / "etc"});
        child.send(input);
        // The end of input lets a tool that reads on finish. The output is read to its end before
        // wait(), so the child cannot hang on a full pipe.
        child.closeStdin();
        output = child.readAll();
        return child.wait();
    }

    LogCapture log{3};
    TempDir dir{"accounts"};
    std::unique_ptr<Config> config;
    std::unique_ptr<Accounts> accounts;

private:
    // Empty when CONFIGDIR was not set at all, which differs from set to an empty string: TearDown
    // then unsets it again.
    std::optional<std::string> oldConfigDir_;
};

TEST_F(AccountsTest, AccountToolsAddAndChangeAccounts) {
    std::string output;
    if (::access(SPINDRAKE_BINARY, X_OK) != 0) GTEST_SKIP() << "the daemon program is not built";
    ASSERT_EQ(0, tool("KVXuseradd", "alice", "s3cret\n", output)) << output;
    EXPECT_EQ("Enter password for alice: ", output);
    std::string stored = TempDir::readFile(accountsFile());
    // "$6$" is the prefix crypt() gives to SHA-512 hashes.
    EXPECT_EQ(0u, stored.rfind("alice:$6$", 0)) << stored;
    struct stat st;
    ASSERT_EQ(0, ::stat(accountsFile().c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // check() returns the hash in the file, so the whole line can be compared although its salt is
    // random. The last colon ends the hash and leaves an empty mail field.
    EXPECT_EQ(stored, "alice:" + accounts->check("alice", "s3cret") + ":\n");

    // A second add of the same id changes nothing.
    EXPECT_EQ(1, tool("KVXuseradd", "alice", "other\n", output));
    EXPECT_EQ("Enter password for alice: ID already in use.\n", output);
    EXPECT_EQ(stored, TempDir::readFile(accountsFile()));

    EXPECT_EQ(0, tool("KVXpasswd", "alice", "n3w\n", output)) << output;
    EXPECT_EQ("Enter new password for alice: ", output);
    // check() throws on a refusal, so a bare call is a test in itself. It also shows that this
    // object sees what another process wrote to the file.
    accounts->check("alice", "n3w");
    EXPECT_EQ("Invalid password.", thrownMessage([&] { accounts->check("alice", "s3cret"); }));

    // The password is asked for before the user is looked up, so the refusal follows the prompt on
    // the same line.
    EXPECT_EQ(1, tool("KVXpasswd", "nobody", "x\n", output));
    EXPECT_EQ("Enter new password for nobody: Unknown user.\n", output);
}

TEST_F(AccountsTest, CheckTellsUnknownUsersFromWrongPasswords) {
    // add() stores the second argument as it is; hashing is up to the caller.
    accounts->add("alice", Accounts::hash("Secret123456"), "");
    accounts->check("alice", "Secret123456");
    EXPECT_EQ("Unknown user.", thrownMessage([&] { accounts->check("bob", "Secret123456"); }));
    // Every character counts, and every hash has a salt of its own.
    for (const char* wrong : {"wrong", "Secret12WRONG", "Secret12345", ""})
        EXPECT_EQ("Invalid password.", thrownMessage([&] { accounts->check("alice", wrong); })) << wrong;
    EXPECT_NE(Accounts::hash("Secret123456"), Accounts::hash("Secret123456"));
}

TEST_F(AccountsTest, OldFormIsAcceptedOnceAndRewritten) {
    // The old form: crypt() with the one salt "jY", the salt cut off.
    EXPECT_EQ("9unWNl20wPo", Accounts::legacyHash("secret"));
    // The line of ann and the mail address of bob are there to show that the rewrite changes
    // nothing but the one hash.
    dir.write("etc/accounts", "ann:x:\nbob:" + Accounts::legacyHash("Secret123456") + ":bob@example.org\n");
    EXPECT_EQ("Invalid password.", thrownMessage([&] { accounts->check("bob", "other"); }));
    // A refused password must leave the old hash in place; only a successful check knows the
    // password it needs for a new one.
    EXPECT_EQ("ann:x:\nbob:" + Accounts::legacyHash("Secret123456") + ":bob@example.org\n", dir.read("etc/accounts"));
    // The returned hash is already the new one, the same that the file holds now.
    std::string hash = accounts->check("bob", "Secret123456");
    EXPECT_EQ(0u, hash.rfind("$6$", 0)) << hash;
    EXPECT_EQ("ann:x:\nbob:" + hash + ":bob@example.org\n", dir.read("etc/accounts"));
    accounts->check("bob", "Secret123456");
    // Traditional crypt() looks at the first 8 characters only, so "Secret12WRONG" would have
    // matched the old hash of "Secret123456". It is refused because the hash has been rewritten.
    EXPECT_EQ("Invalid password.", thrownMessage([&] { accounts->check("bob", "Secret12WRONG"); }));
}

TEST_F(AccountsTest, ColonsAreStoredAsUnderscores) {
    accounts->add("a:b", "h:1", "x:y@example.org");
    // A colon separates the fields of a line, so one kept inside a value would shift the fields
    // after it.
    EXPECT_EQ("a_b:h_1:x_y@example.org\n", TempDir::readFile(accountsFile()));
    char hash[32], eMail[32];
    accounts->getByID("a_b", hash, sizeof hash, eMail, sizeof eMail);
    EXPECT_STREQ("h_1", hash);
    // A lookup takes the name as given, without the replacement, so "a:b" finds nothing although
    // add() accepted it.
    EXPECT_EQ("Unknown user.", thrownMessage([&] { accounts->check("a:b", "h_1"); }));
    EXPECT_EQ("ID already in use.", thrownMessage([&] { accounts->add("a_b", "h", ""); }));
    // add() replaces the colon before it looks for duplicates; otherwise this would write a second
    // "a_b".
    EXPECT_EQ("ID already in use.", thrownMessage([&] { accounts->add("a:b", "h", ""); }));
}

TEST_F(AccountsTest, ChangesReplaceOnlyTheirLine) {
    accounts->add("ann", "h1", "ann@example.org");
    accounts->add("bob", "h2", "bob@example.org");
    // "bob" is the beginning of "bobby", so a search that compared only the beginning would change
    // or remove the wrong line.
    accounts->add("bobby", "h3", "");
    accounts->changePassword("bob", "n2");
    EXPECT_EQ("ann:h1:ann@example.org\nbob:n2:bob@example.org\nbobby:h3:\n", TempDir::readFile(accountsFile()));
    char hash[32], eMail[64];
    accounts->getByID("bob", hash, sizeof hash, eMail, sizeof eMail);
    EXPECT_STREQ("n2", hash);
    EXPECT_STREQ("bob@example.org", eMail);
    accounts->remove("bob");
    // Removing an unknown user is no error and changes nothing.
    accounts->remove("nobody");
    EXPECT_EQ("ann:h1:ann@example.org\nbobby:h3:\n", TempDir::readFile(accountsFile()));
    // For an unknown user getByID() does not throw as check() does; it returns an empty hash,
    // which callers must look at.
    accounts->getByID("bob", hash, sizeof hash, eMail, sizeof eMail);
    EXPECT_STREQ("", hash);
    // A hash buffer that is too small is refused with an exception that names its size, not filled
    // with a hash cut short.
    EXPECT_EQ("Accounts::getByID: size = 19.",
              thrownMessage([&] { accounts->getByID("ann", hash, 19, eMail, sizeof eMail); }));
    // No temporary file is left beside it.
    DIR* d = ::opendir((dir / "etc").c_str());
    ASSERT_NE(nullptr, d);
    int named = 0;
    while (struct dirent* entry = ::readdir(d))
        if (std::string(entry->d_name).find("accounts") != std::string::npos) ++named;
    ::closedir(d);
    // The one match is the accounts file itself.
    EXPECT_EQ(1, named);
}

TEST_F(AccountsTest, LinesAreReadAsTheFileFormatSays) {
    struct Case {
        const char* line;
        bool read;
        const char* user;
        const char* hash;
        const char* eMail;
    } cases[] = {
        {"u:h:e@x\n", true, "u", "h", "e@x"},  {"u:h:\n", true, "u", "h", ""}, {"u:h\n", true, "u", "h", ""},
        {"u:h:e:more\n", true, "u", "h", "e"}, {":h:e\n", false, "", "", ""},  {"u::e\n", false, "", "", ""},
        {"just a name\n", false, "", "", ""},
    };
    // User and hash must be there and not empty; the mail address may be missing, and what follows
    // a third colon is ignored.
    for (const Case& c : cases) {
        // A new record for each line, so no value of the line before can make a case pass.
        Accounts::Record record;
        EXPECT_EQ(c.read, Accounts::parseLine(c.line, record)) << c.line;
        if (!c.read) continue;
        EXPECT_EQ(c.user, record.userId);
        EXPECT_EQ(c.hash, record.hash);
        EXPECT_EQ(c.eMail, record.eMail);
    }
    // Bad lines are passed over, even "u::e" for the very user looked for, and the first good line
    // of a user wins over later ones.
    dir.write("etc/accounts", "broken line\nu::e\nu:first:\nu:second:\n");
    char hash[32], eMail[32];
    accounts->getByID("u", hash, sizeof hash, eMail, sizeof eMail);
    EXPECT_STREQ("first", hash);
}

TEST_F(AccountsTest, MissingFile) {
    char hash[32], eMail[32];
    EXPECT_EQ("Cannot open " + accountsFile() + ".",
              thrownMessage([&] { accounts->getByID("x", hash, sizeof hash, eMail, sizeof eMail); }));
    // Lookups report the missing file instead of "Unknown user.", so a wrong directory is not
    // taken for a wrong name.
    EXPECT_EQ("Cannot open " + accountsFile() + ".", thrownMessage([&] { accounts->check("x", "y"); }));
    // The first account of an installation creates the file.
    accounts->add("first", Accounts::hash("h"), "");
    accounts->check("first", "h");
}

// The gate is asked only for accounts of the system of a user id of at
// least PAMMinUid ("nobody" has 65534), never for root.
TEST_F(AccountsTest, PamCheckGoesThroughTheRootGate) {
    struct passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid < 1000) GTEST_SKIP() << "needs the account nobody of a high user id";
    // This gate reads the user and the password as two lines from its standard input, and notes
    // every user it is asked about in "asked", which later shows whether it was run at all.
    std::string gate = script("gate",
                              "read user\nread password\necho \"$user\" >> " + dir / "asked" + "\n" +
                                  "if [ \"$user\" = nobody ] && [ \"$password\" = s3cret ]; then\n"
                                  "  echo 'PAM: user authenticated'; exit 0\nfi\n"
                                  "echo 'KVXrootGate: PAM: login refused'; exit 1\n");
    configure("PAM=on\nrootGatePath=" + gate + "\n");
    accounts->checkPAM("nobody", "s3cret");
    EXPECT_EQ("Could not authenticate with PAM", thrownMessage([&] { accounts->checkPAM("nobody", "wrong"); }));
    std::string text = log.text();
    // The log names the user and repeats the gate's answer, but must not contain the password.
    EXPECT_NE(std::string::npos, text.find("PAM4Spindrake <nobody>"));
    EXPECT_NE(std::string::npos, text.find("PAM: user authenticated"));
    EXPECT_EQ(std::string::npos, text.find("s3cret"));
    EXPECT_EQ(dir.read("asked"), "nobody\nnobody\n");

    // Root, an account of a low user id and a name that is no account are
    // refused before the gate is asked; so is nobody below a higher limit.
    for (const char* user : {"root", "daemon", "no-such-account-here"})
        EXPECT_EQ("Could not authenticate with PAM", thrownMessage([&] { accounts->checkPAM(user, "s3cret"); }))
            << user;
    // 65534 is below 70000, so nobody is now refused by the limit, with the right password.
    configure("PAM=on\nPAMMinUid=70000\nrootGatePath=" + gate + "\n");
    EXPECT_EQ("Could not authenticate with PAM", thrownMessage([&] { accounts->checkPAM("nobody", "s3cret"); }));
    // With a limit of 0 the user id of root would pass the comparison, so root has to be refused
    // by a rule of its own.
    configure("PAM=on\nPAMMinUid=0\nrootGatePath=" + gate + "\n");
    EXPECT_EQ("Could not authenticate with PAM", thrownMessage([&] { accounts->checkPAM("root", "s3cret"); }));
    // Still the two lines of the first two calls: none of the refusals since then got as far as
    // the gate.
    EXPECT_EQ(dir.read("asked"), "nobody\nnobody\n");

    // Both the exit result and the word are needed.
    for (const char* body : {"echo authenticated; exit 1\n", "exit 0\n"}) {
        configure("rootGatePath=" + script("liar", body) + "\n");
        EXPECT_EQ("Could not authenticate with PAM", thrownMessage([&] { accounts->checkPAM("nobody", "s3cret"); }));
    }
    // A gate that cannot be started counts as a refusal, with the same message.
    configure("rootGatePath=" + dir / "missing-gate" + "\n");
    EXPECT_EQ("Could not authenticate with PAM", thrownMessage([&] { accounts->checkPAM("nobody", "s3cret"); }));
}

TEST_F(AccountsTest, NewAccountRefusesReservedAndInvalidNames) {
    struct Case {
        const char* user;
        const char* message;
    } cases[] = {
        {"root", "reserved user name"},     {"sessions", "reserved user name"}, {"x.log", "reserved user name"},
        {"a.vlog.b", "reserved user name"}, {"a-b", "invalid user name"},       {"a:b", "invalid user name"},
        {"a/b", "invalid user name"},       {"a\\b", "invalid user name"},      {"a..b", "invalid user name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, thrownMessage([&] { accounts->newAccount(c.user, "u@example.org"); })) << c.user;
    configure("managedAccounts=on\n");
    // "carol" is a valid name, as the next test shows, so it is the setting that refuses her here.
    EXPECT_EQ("Ask the admin for an account!", thrownMessage([&] { accounts->newAccount("carol", "c@example.org"); }));
    EXPECT_FALSE(TempDir::readFile(accountsFile()).size() > 0);
}

TEST_F(AccountsTest, NewAccountMailsItsRandomPassword) {
    // Both files are appended to, so they collect the mails of both accounts in order.
    Accounts::setMailProgram(script("mail", "echo \"$@\" >> " + dir / "args" + "\ncat >> " + dir / "body" + "\n"));
    accounts->newAccount("carol", "c@example.org");
    accounts->newAccount("dave", "d@example.org");
    // echo joins the arguments with blanks, so this shows their order and text but not where one
    // ends and the next begins.
    EXPECT_EQ("-s Marrowlight Account c@example.org\n-s Marrowlight Account d@example.org\n", dir.read("args"));
    std::string body = dir.read("body");
    std::set<std::string> passwords;
    for (const char* user : {"carol", "dave"}) {
        std::string head = std::string("User: ") + user + ", Password: ";
        size_t at = body.find(head);
        ASSERT_NE(std::string::npos, at);
        std::string password = body.substr(at + head.size(), ConfigPassword::kGeneratedLength);
        // The newline right after the expected length shows that the password is no longer than
        // that; the slice above would hide it.
        EXPECT_EQ('\n', body[at + head.size() + ConfigPassword::kGeneratedLength]);
        EXPECT_EQ(std::string::npos, password.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        // The password in the mail must be the one whose hash was stored.
        accounts->check(user, password);
        passwords.insert(password);
    }
    // The set drops duplicates, so 2 means that the two accounts got different passwords.
    EXPECT_EQ(2u, passwords.size());
}

TEST_F(AccountsTest, FailedMailRemovesTheAccount) {
    // The script reads the whole mail before it fails, so the failure comes from its exit status
    // and not from a broken pipe.
    Accounts::setMailProgram(script("mail", "cat > /dev/null\nexit 1\n"));
    EXPECT_EQ("Sending an eMail to c@example.org failed.",
              thrownMessage([&] { accounts->newAccount("carol", "c@example.org"); }));
    // An account left behind would give "Invalid password." here, since "x" is not its password.
    EXPECT_EQ("Unknown user.", thrownMessage([&] { accounts->check("carol", "x"); }));

    // An address that could be read as an option never reaches the program.
    Accounts::setMailProgram(script("mail", "touch " + dir / "ran" + "\n"));
    for (const char* address : {"", "-oQ/tmp/x"}) {
        EXPECT_EQ(std::string("Sending an eMail to ") + address + " failed.",
                  thrownMessage([&] { accounts->newAccount("dave", address); }));
        EXPECT_EQ("Unknown user.", thrownMessage([&] { accounts->check("dave", "x"); }));
    }
    // The script would have created "ran", so its absence shows that the program was not started
    // for either address.
    EXPECT_FALSE(::access((dir / "ran").c_str(), F_OK) == 0);
    EXPECT_EQ("", TempDir::readFile(accountsFile()));
}

}  // namespace
