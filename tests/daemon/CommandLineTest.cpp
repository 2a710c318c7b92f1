// SPDX-License-Identifier: GPL-2.0-or-later
#include <crypt.h>
#include <cstring>
#include <gtest/gtest.h>

#include "core/Exception.h"
#include "daemon/AccountTool.h"
#include "daemon/CommandLine.h"

// Checks the parsing of the daemon's arguments and the account tool that asks for a password. The
// tool's steps are tested one by one: the role from the program name, the password line and the
// hash. The last test runs them together through run(), with in-memory streams for the terminal
// and a callback that receives the user and hash in place of an account store.
TEST(CommandLine, OptionsInOrderLaterConfigWins) {
    const char* argv[] = {"spindrake", "--config=/a", "--fg", "--config=/b/c", "--stdout"};
    CommandLine line = CommandLine::parse(5, argv);
    EXPECT_EQ(line.configFile, "/b/c");
    EXPECT_TRUE(line.foreground);
    EXPECT_TRUE(line.toStandardOutput);
    EXPECT_FALSE(line.showUsage);
}

TEST(CommandLine, EmptyConfigMeansTheDefaultAndUnknownAsksForUsage) {
    const char* empty[] = {"spindrake", "--config="};
    EXPECT_EQ(CommandLine::parse(2, empty).configFile, "");
    EXPECT_FALSE(CommandLine::parse(2, empty).showUsage);
    // Options are matched as a whole: a single dash, a value on a plain switch, missing dashes and
    // an empty argument all ask for usage.
    for (const char* odd : {"--help", "-fg", "--fg=1", "config=/x", ""}) {
        const char* argv[] = {"spindrake", odd};
        EXPECT_TRUE(CommandLine::parse(2, argv).showUsage) << odd;
    }
}

TEST(AccountTool, RoleFollowsTheEndingOfTheProgramName) {
    EXPECT_EQ(AccountTool::roleOf("/usr/sbin/KVXpasswd"), AccountTool::Role::ChangePassword);
    EXPECT_EQ(AccountTool::roleOf("KVXuseradd"), AccountTool::Role::AddAccount);
    EXPECT_EQ(AccountTool::roleOf("/x/KVXpasswd2"), AccountTool::Role::None);
    EXPECT_EQ(AccountTool::roleOf("/x/spindrake"), AccountTool::Role::None);
}

TEST(AccountTool, PasswordLineIsCutTo19AndLosesItsLastCharacter) {
    struct Case {
        const char* input;
        const char* password;
    } cases[] = {
        {"secret\n", "secret"},
        {"abcdefghijklmnopqrstuvwxyz\n", "abcdefghijklmnopqr"},
        {"nonewline", "nonewlin"},
    };
    // At most 19 characters are read and the last one is dropped, whatever it is. The alphabet is
    // read up to "s" and ends at "r", 18 characters; "nonewline" loses a real letter because it
    // has no newline.
    for (const Case& c : cases) {
        FILE* in = fmemopen(const_cast<char*>(c.input), std::strlen(c.input), "r");
        std::string password;
        ASSERT_TRUE(AccountTool::readPassword(in, password));
        EXPECT_EQ(password, c.password) << c.input;
        std::fclose(in);
    }
}

TEST(AccountTool, HashIsSaltedSha512Crypt) {
    std::string hash = AccountTool::hash("secret");
    EXPECT_EQ(hash.rfind("$6$", 0), 0u) << hash;
    // crypt takes method and salt from the start of the hash it is given, so the right password
    // reproduces the whole hash. A second call of hash() draws another salt and must differ.
    EXPECT_EQ(std::string(crypt("secret", hash.c_str())), hash);
    EXPECT_NE(AccountTool::hash("secret"), hash);
}

TEST(AccountTool, PromptsHashesAndReportsFailures) {
    char input[] = "pw\n";
    char output[256] = {};
    std::string gotUser, gotHash;
    const char* argv[] = {"KVXuseradd", "alice", "ignored"};
    // The length 3 leaves out the terminating null, so the tool sees just "pw" and a newline.
    FILE* in = fmemopen(input, 3, "r");
    FILE* out = fmemopen(output, sizeof output, "w");
    int rc = AccountTool::run(
        AccountTool::Role::AddAccount, 3, argv,
        [&](const std::string& user, const std::string& hash) {
            gotUser = user;
            gotHash = hash;
        },
        in, out);
    std::fclose(in);
    // Closing flushes the stream into the array, so the output may be compared only after this.
    std::fclose(out);
    EXPECT_EQ(rc, 0);
    EXPECT_STREQ(output, "Enter password for alice: ");
    EXPECT_EQ(gotUser, "alice");
    EXPECT_EQ(std::string(crypt("pw", gotHash.c_str())), gotHash);

    char failed[256] = {};
    in = fmemopen(input, 3, "r");
    out = fmemopen(failed, sizeof failed, "w");
    const char* passwd[] = {"KVXpasswd", "bob"};
    rc = AccountTool::run(
        AccountTool::Role::ChangePassword, 2, passwd,
        [](const std::string&, const std::string&) { throw new Exception("Unknown user."); }, in, out);
    std::fclose(in);
    std::fclose(out);
    // An Exception from the callback does not leave run(): its message goes to the output behind
    // the prompt, and the result is 1.
    EXPECT_EQ(rc, 1);
    EXPECT_STREQ(failed, "Enter new password for bob: Unknown user.\n");
}
