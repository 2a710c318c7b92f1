// SPDX-License-Identifier: GPL-2.0-or-later
// The command table, row by row: every case below is made from the rows
// themselves, so a new row is covered as soon as it is written.
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "config/Config.h"
#include "config/ConfigTestSupport.h"
#include "core/File.h"
#include "engine/EngineTestSupport.h"
#include "engine/commands/CommandTable.h"
#include "engine/commands/ServerPro.h"
#include "protocol/CommandFacts.h"
#include "protocol/CommandLogText.h"
#include "protocol/CommandWords.h"
#include "support/LogCapture.h"

using configtest::ConfigRoot;
using configtest::writeFile;
using Row = CommandTable::Row;

namespace {

const char* const kSecretMark = "Sekr1t";
const char* const kAnonymousRefusal = "ERR Anonymous use is not permitted.";
// The size a data line announces in these tests, and data that would give
// a reply of its own if it were read as a command line.
const char* const kDataSize = "7";
const std::string kData = "client\n";

std::vector<const Row*> rowsWhere(bool (*wanted)(const Row&)) {
    std::vector<const Row*> rows;
    for (const Row& row : CommandTable::rows())
        if (wanted(row)) rows.push_back(&row);
    return rows;
}

bool announcesData(const Row& row) {
    return row.facts.sizeWord() > 0;
}

// Row's command with count arguments: the size word says kDataSize, a
// secret word (and every one after it) carries kSecretMark, the others are
// "a" + their number. The announced data follows the line.
std::string lineOf(const Row& row, int count) {
    std::string line = row.facts.word();
    int secret = row.facts.firstSecretWord();
    for (int i = 1; i <= count; ++i) {
        if (i == row.facts.sizeWord())
            line += std::string(" ") + kDataSize;
        else if (secret > 0 && i >= secret)
            line += " " + std::string(kSecretMark) + std::to_string(i);
        else
            line += " a" + std::to_string(i);
    }
    return line;
}

std::string withData(const Row& row, const std::string& line, int count) {
    return line + "\n" + (row.facts.sizeWord() > 0 && row.facts.sizeWord() <= count ? kData : "");
}

// What the log and the records may show of lineOf: the words before the
// first secret one and " xxxx".
std::string hiddenLineOf(const Row& row) {
    std::string line = lineOf(row, row.facts.firstSecretWord() - 1);
    return line + " xxxx";
}

std::vector<std::string> records(const std::string& dir) {
    std::vector<std::string> names, texts;
    File::listNames(dir, names);
    for (const std::string& name : names) texts.push_back(TempDir::readFile(dir + "/" + name));
    return texts;
}

// A configuration of its own, the test's log, and command connections in
// this process, each over a socket pair.
class CommandRowsTest : public ::testing::Test {
protected:
    CommandRowsTest() {
        writeFile(root.configFile(), "logLevel 5\n");
        config = Config::load(root.configFile());
        log = std::make_unique<LogCapture>(5);
    }
    void set(const char* item, const char* value) {
        config->setConfiguredValue(config->findItem(item), value);
        config->activateAll();
    }
    // A new connection gets bytes and then the end of its input; its
    // replies after the greeting.
    std::vector<std::string> replies(const std::string& bytes) {
        enginetest::ServerOnSocketPair served;
        for (size_t sent = 0; sent < bytes.size();) {
            ssize_t n = ::write(served.client(), bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(served.client(), SHUT_WR);
        served.server().run();
        std::vector<std::string> lines;
        std::string text = served.finish();
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        auto greeted = std::find(lines.begin(), lines.end(), "OK connected");
        EXPECT_NE(greeted, lines.end()) << text;
        return greeted == lines.end() ? lines : std::vector<std::string>(greeted + 1, lines.end());
    }
    std::string lineStrDir() const { return root.dir / "log/lineStr"; }

    ConfigRoot root;
    Config* config = nullptr;
    std::unique_ptr<LogCapture> log;
};

}  // namespace

TEST(CommandRows, RowsAreWellFormed) {
    std::set<std::string> words;
    for (const Row& row : CommandTable::rows()) {
        const CommandFacts& f = row.facts;
        std::string word = f.word();
        for (char& c : word) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(words.insert(word).second) << "one row per word: " << f.word();
        EXPECT_EQ(CommandTable::factsOf(word), &f) << "found in any letter case: " << f.word();
        EXPECT_LE(0, f.leastArguments()) << f.word();
        EXPECT_LE(f.leastArguments(), f.mostArguments()) << f.word();
        EXPECT_LE(f.mostArguments(), CommandFacts::kAnyArguments) << f.word();
        // a line that passes the count check holds its size word
        if (f.sizeWord() > 0) {
            EXPECT_LE(f.sizeWord(), f.leastArguments()) << f.word();
        }
        EXPECT_LE(f.firstSecretWord(), f.mostArguments()) << f.word();
        if (row.handler == nullptr) {
            EXPECT_EQ(f.projectAction(), ProjectRecorder::Action::RECORD) << "a word only a project records";
            EXPECT_EQ(f.jobAnswer(), nullptr) << f.word();
        }
    }
    EXPECT_EQ(CommandTable::factsOf("frobnicate"), nullptr);
}

TEST(CommandRows, LogTextsNeverHoldPasswordsOrKeys) {
    struct Case {
        const char* line;
        int level;
        const char* text;
    } cases[] = {
        {"login alice s3cret", 2, "login alice xxxx"},
        {"LOGIN alice s3cret", 2, "LOGIN alice xxxx"},
        {"changePassword s3cret", 2, "changePassword xxxx"},
        {"setAcceptKey s3cret", 3, "command: <setAcceptKey xxxx>"},
        {"setWriteProtection s3cret", 3, "command: <setWriteProtection xxxx>"},
        {"putFile a 1 644 0", 4, "command: <putFile a 1 644 0>"},
        {"mkdir d 755 0", 4, "command: <mkdir d 755 0>"},
        {"setSpeed 4", 3, "command: <setSpeed 4>"},
    };
    for (const Case& c : cases) {
        CommandWords words(c.line, 4, false);
        const CommandFacts* facts = CommandTable::factsOf(words.command());
        ASSERT_NE(facts, nullptr) << c.line;
        CommandLogText text(words, facts, facts->firstSecretWord());
        EXPECT_EQ(text.level(), c.level) << c.line;
        EXPECT_EQ(text.text(), c.text);
    }
}

TEST(CommandRows, ProjectRecordingKeepsEditingCommands) {
    using A = ProjectRecorder::Action;
    for (const char* word : {"add", "boot", "MEDIUM", "mkdir", "mv", "rm", "type"}) {
        ASSERT_NE(CommandTable::factsOf(word), nullptr) << word;
        EXPECT_EQ(CommandTable::factsOf(word)->projectAction(), A::RECORD) << word;
    }
    EXPECT_EQ(CommandTable::factsOf("list")->projectAction(), A::PERFORM);
    EXPECT_EQ(CommandTable::factsOf("putFile")->projectAction(), A::END_AND_PERFORM);
}

// A secret word reaches neither the log nor the records of unknown
// commands: not as the command, not with one more word, not addressed to a
// writer's job (an unknown command outside a waiting job, logged and
// recorded), not in an over-long line.
TEST_F(CommandRowsTest, SecretWordsNeverReachTheLogOrTheRecordsOfUnknownCommands) {
    std::vector<const Row*> rows = rowsWhere([](const Row& row) { return row.facts.firstSecretWord() > 0; });
    ASSERT_FALSE(rows.empty());
    for (const Row* row : rows) {
        const CommandFacts& f = row->facts;
        int count = std::max(f.leastArguments(), f.firstSecretWord());
        std::string line = lineOf(*row, count);
        std::string longLine = line + " " + std::string(1100, 'y');
        replies(withData(*row, line, count) + withData(*row, line + " " + kSecretMark + "Tail", count + 1) + "W1 " +
                line + "\n" + longLine + "\n");
        std::string hidden = hiddenLineOf(*row);
        bool account = f.logStyle() == CommandFacts::Log::ACCOUNT;
        std::string logText = log->text();
        EXPECT_NE(logText.find(account ? hidden : "command: <" + hidden + ">"), std::string::npos) << hidden;
        EXPECT_NE(logText.find("command: <W1 " + hidden + ">"), std::string::npos) << hidden;
        EXPECT_NE(logText.find("was refused (" + hidden.substr(0, 20) + " ...)"), std::string::npos) << hidden;
        std::vector<std::string> kept = records(lineStrDir());
        std::string record = "W1 " + hidden;
        record.resize(1024, '\0');
        EXPECT_NE(std::find(kept.begin(), kept.end(), record), kept.end()) << hidden;
    }
    EXPECT_EQ(log->text().find(kSecretMark), std::string::npos) << log->text();
    for (const std::string& record : records(lineStrDir()))
        EXPECT_EQ(record.find(kSecretMark), std::string::npos) << record.c_str();
}

// One argument too few and one too many are refused with the row's reply,
// before anything runs; the data such a line announces is skipped.
TEST_F(CommandRowsTest, WordCountsRefuseOneTooFewAndOneTooMany) {
    int checked = 0;
    for (const Row& row : CommandTable::rows()) {
        if (row.handler == nullptr) continue;
        const CommandFacts& f = row.facts;
        std::vector<int> counts;
        if (f.leastArguments() > 0) counts.push_back(f.leastArguments() - 1);
        if (f.mostArguments() < CommandFacts::kAnyArguments) counts.push_back(f.mostArguments() + 1);
        for (int count : counts) {
            std::vector<std::string> got = replies(withData(row, lineOf(row, count), count) + "noop\n");
            EXPECT_EQ(got, (std::vector<std::string>{"ERR " + f.countRefusal(f.word()), "OK "})) << lineOf(row, count);
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
    EXPECT_EQ(replies("GETSESSIONINFO\n"), std::vector<std::string>{"ERR in command GETSESSIONINFO"});
}

// With anonymousUse off, a client that has not logged in may send the
// anonymous rows only; every other row (and a word of none) is refused
// before it runs, and the data it announces is skipped.
TEST_F(CommandRowsTest, AnonymousClientsAreRefusedAllButTheAnonymousRows) {
    set("anonymousUse", "off");
    for (const Row& row : CommandTable::rows()) {
        const CommandFacts& f = row.facts;
        if (!f.isAnonymous()) {
            int count = f.leastArguments();
            std::vector<std::string> got = replies(withData(row, lineOf(row, count), count) + "client\n");
            EXPECT_EQ(got, (std::vector<std::string>{kAnonymousRefusal, "OK "})) << f.word();
            continue;
        }
        // refused by its count when it has one, so that nothing is done
        int count = f.mostArguments() < CommandFacts::kAnyArguments ? f.mostArguments() + 1 : 0;
        std::vector<std::string> got = replies(lineOf(row, count) + "\n");
        ASSERT_EQ(got.size(), 1u) << f.word();
        EXPECT_NE(got[0], kAnonymousRefusal) << f.word();
    }
    EXPECT_EQ(replies("frobnicate\n"), std::vector<std::string>{kAnonymousRefusal});
}

// A data line refused before its handler took the data (no session, an
// over-long line) has the announced bytes skipped: none is read as a
// command.
TEST_F(CommandRowsTest, RefusedDataCommandsSkipTheirData) {
    std::vector<const Row*> rows = rowsWhere(announcesData);
    ASSERT_EQ(rows.size(), 3u) << "putFile, putFileContinue, putTrack";
    for (const Row* row : rows) {
        int count = row->facts.leastArguments();
        std::string line = lineOf(*row, count);
        std::vector<std::string> got = replies(withData(*row, line, count) + "noop\n");
        ASSERT_EQ(got.size(), 2u) << line;
        EXPECT_EQ(got[0], "ERR no open session");
        EXPECT_EQ(got[1], "OK ");
        std::string longLine = line + " " + std::string(1100, 'y');
        got = replies(withData(*row, longLine, count) + "noop\n");
        EXPECT_EQ(got, (std::vector<std::string>{"ERR line too long", "OK "})) << line;
    }
}

// While a job waits for the client, the rows that say so are taken by the
// job; any other line waits for the command loop.
TEST_F(CommandRowsTest, WaitingJobsTakeTheLinesTheirRowsName) {
    int taken = 0;
    for (const Row& row : CommandTable::rows()) {
        const CommandFacts& f = row.facts;
        if (f.is("cancel")) continue;
        enginetest::ServerOnSocketPair served;
        std::string line = lineOf(row, f.leastArguments()) + "\n";
        ASSERT_EQ(::write(served.client(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
        Server::Filter result = served.server().filterCancel();
        bool takes = f.jobAnswer() != nullptr;
        EXPECT_EQ(result, takes ? Server::Filter::CONTINUE : Server::Filter::NOTHING) << f.word();
        taken += takes ? 1 : 0;
    }
    EXPECT_EQ(taken, 6) << "setBurnOffline, setAcceptEmptyCD, setAcceptKey, setAcceptKey2, setAcceptMedium, "
                           "setAcceptWithoutUserID";
    EXPECT_EQ(log->text().find(kSecretMark), std::string::npos) << "a key taken by the job is not logged";
}
