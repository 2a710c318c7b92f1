// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <dirent.h>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "core/File.h"
#include "integration/CommandTableSupport.h"
#include "support/TestDaemon.h"

using commandtest::Connection;

namespace {

// "alice" with the password "secret" (crypt with the salt "jY", salt cut).
const char* kAccounts = "alice:9unWNl20wPo:\n";

// lstat looks at the link itself, so a link whose target can't be reached from this process still
// counts.
bool isLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// With lstat a dangling link exists too, so a false result means that the name is not there at
// all.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// md5sum prints the digest first, as 32 hexadecimal digits, then the file name, which is cut off.
std::string md5sumOf(const std::string& path) {
    Child md5sum({"/usr/bin/md5sum", path});
    std::string out = md5sum.readAll();
    md5sum.wait();
    return out.substr(0, 32);
}

}  // namespace

// One connection of a logged-in user through the protocol levels, the
// common checks and the session, export and project commands.
TEST(CommandTable, LoginLevelsChecksAndCommands) {
    TestDaemon daemon("anonymousUse off\nlogLevel 4\n", {{"etc/accounts", kAccounts}}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    for (const char* f : {"export/three", "export/tree"}) ::mkdir(daemon.path(f).c_str(), 0755);
    for (const char* f : {"export/three/a", "export/three/b", "export/three/c"}) daemon.write(f, "x");
    // A single file in this directory means a single digest line when the directory is linked
    // below.
    daemon.write("export/tree/one", std::string(3 << 20, 'q'));
    // The size is no whole number of KB, so the progress lines below must also report a partial
    // last step.
    daemon.write("export/data.bin", std::string(1500000, 'z'));
    daemon.write("export/with blank", "1");

    Connection c(daemon.port());
    ASSERT_EQ(c.greeting().back(), "OK connected");
    // the anonymous check comes first, also for an empty line
    EXPECT_EQ(c.final(""), "ERR Anonymous use is not permitted.");

    // below level 3 a login is answered but nothing is checked
    EXPECT_EQ(c.final("setProtocol 2"), "OK ");
    EXPECT_EQ(c.final("LOGIN alice wrong"), "OK LOGIN completed");
    // Still refused: the "OK LOGIN completed" just received at level 2 did not log anyone in.
    EXPECT_EQ(c.final("newSession s1"), "ERR Anonymous use is not permitted.");
    EXPECT_EQ(c.final("list ."), "ERR Anonymous use is not permitted.");
    EXPECT_EQ(c.final("setProtocol x"), "ERR invalid");
    EXPECT_EQ(c.final("setProtocol 3"), "OK ");
    EXPECT_EQ(c.final("login alice wrong"), "ERR Invalid password.");
    // The answer is about the missing password and not "unknown command", so command names are
    // matched without regard to letter case.
    EXPECT_EQ(c.final("Login alice"), "ERR error in command");
    EXPECT_EQ(c.final("LOGIN alice secret"), "OK LOGIN completed");
    EXPECT_FALSE(daemon.logHas("secret"));
    // The log keeps the line with the password replaced. Finding it also shows that the search for
    // "secret" before it looked at a log that has the login in it.
    EXPECT_TRUE(daemon.logHas("LOGIN alice xxxx"));

    c.client().send("putFile a 1 644 0\nx");
    EXPECT_EQ(c.client().readUntilFinal().back(), "ERR no open session");
    // The one data byte of the refused putFile must be gone by now; left in the stream it would
    // make this line "xnewSession s1".
    EXPECT_EQ(c.final("newSession s1"), "OK ");
    // The directory is named after the user and the session. The slash at the end lets the checks
    // below append a name directly.
    std::string track = daemon.path("spool/alice-s1/track001/");

    // escapes by level
    EXPECT_EQ(c.final("mkdir c\\_d 755 0"), "OK directory created");
    // At level 3 the blank was sent as \_ and "c\_d" became "c d". From here on percent escapes
    // are used, so a%20b becomes "a b", and later lines of this connection rely on that.
    EXPECT_EQ(c.final("setProtocol 4"), "OK ");
    EXPECT_EQ(c.final("mkdir a%20b 755 0"), "OK directory created");
    EXPECT_TRUE(exists(track + "c d")) << track;
    EXPECT_TRUE(exists(track + "a b"));

    // a refused putFile skips its data: no byte of it is read as a command
    c.client().send("putFile x/../../y 5 644 0\nnoop\n");
    EXPECT_EQ(c.client().readUntilFinal().back(), "ERR file name contains /../");
    // The five announced bytes were "noop\n". Had they run as a command, its "OK " would be read
    // here in place of this error.
    EXPECT_EQ(c.final("getSessionInfo"), "ERR in command getSessionInfo");
    // The numbers are the size, the mode in octal and the modification time. The directory sub
    // does not exist yet and is made on the way.
    c.client().send("putFile sub/f.txt 5 640 1000000000\nhello");
    EXPECT_EQ(c.client().readUntilFinal().back(), "OK file stored");
    EXPECT_EQ(TempDir::readFile(track + "sub/f.txt"), "hello");
    struct stat st;
    ASSERT_EQ(::stat((track + "sub/f.txt").c_str(), &st), 0);
    // The mask removes the file type, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_mtime, 1000000000);
    // No data follows this line, so the server must answer a malformed size without waiting for
    // bytes.
    EXPECT_EQ(c.final("putFile f 5x 644 0"), "ERR error in command");
    EXPECT_EQ(c.final("remove sub/f.txt"), "OK file removed");
    EXPECT_FALSE(exists(track + "sub/f.txt"));
    EXPECT_EQ(c.final("putDummy dummy 100 644 0 disc%201"), "OK dummy created");
    std::string dummy = TempDir::readFile(track + "dummy");
    EXPECT_EQ(dummy.size(), 100u);
    // These 21 characters are the start of the 100 bytes. The last argument is stored as it was
    // sent, with %20 not decoded.
    EXPECT_EQ(dummy.substr(0, 21), "///... 100 disc%201 *");
    // For this call the same beginning, "///... 10 x", would already be 11 characters, more than
    // the 10 asked for.
    EXPECT_EQ(c.final("putDummy dummy 10 644 0 x"), "ERR error in command");

    // options
    EXPECT_EQ(c.final("setCopies 3"), "OK ");
    EXPECT_EQ(c.final("setCopies 0"), "ERR missing or invalid argument");
    EXPECT_EQ(c.final("setCopies"), "ERR missing or invalid argument");
    // A speed that is too high is accepted but lowered: the log line awaited next must show the
    // greeting's maxSpeed and not 99.
    EXPECT_EQ(c.final("setSpeed 99"), "OK ");
    EXPECT_TRUE(daemon.waitForLog("OptionCommands::setSpeed() speed = " + std::to_string(c.maxSpeed())));
    // The refused "setCopies 0" must not have reached the option; the reply alone would not show
    // that.
    EXPECT_EQ(daemon.log().find("copies = 0"), std::string::npos);
    EXPECT_EQ(c.final("setMedium"), "ERR setMedium [CD-R | CD-RW | DVD-RW | DVD-R | DVD+RW | DVD+R]");
    EXPECT_EQ(c.final("setMedium CD-RW"), "OK ");
    EXPECT_EQ(c.final("setVolumeID"), "ERR setVolumeID <ID>");
    // A ".." at the very start is refused with the same words as one in the middle.
    EXPECT_EQ(c.final("setBootImage ../boot.img"), "ERR file name contains /../");
    EXPECT_EQ(c.final("setJoliet"), "OK ");
    EXPECT_EQ(c.final("setAcceptKey s3cretKey"), "OK ");
    EXPECT_FALSE(daemon.logHas("s3cretKey"));
    // no reply at all: the noop's answer is the next line
    c.client().send("cancel\nsetAcceptEmptyCD\nnoop\n");
    EXPECT_EQ(c.client().readLine(), "OK ");

    // export directory
    std::vector<std::string> lines = c.command("stat three");
    ASSERT_EQ(lines.size(), 2u);
    // The number after "d" is not fixed by what the test wrote, so only its form is checked.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("HINT d [0-9]+ treeSizeKB 31000000003"))) << lines[0];
    EXPECT_EQ(lines[1], "OK ");
    EXPECT_EQ(c.command("stat data.bin").front(), "HINT f 1500000");
    EXPECT_EQ(c.final("stat nothing"), "ERR does not exist");
    EXPECT_EQ(c.final("stat ../etc"), "ERR file name contains /../");
    lines = c.command("list .");
    EXPECT_EQ(lines.back(), "OK list done");
    // Names in replies are escaped like those in commands, so a blank in a name doesn't split the
    // line. The list's order is left open, hence the search.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HINT f 1 with%20blank"), lines.end());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return std::regex_match(l, std::regex("HINT d [0-9]+ three"));
    }));
    EXPECT_EQ(c.final("list data.bin"), "ERR not a directory");

    lines = c.command("linkFile data.bin linked/data.bin md5");
    // Two progress lines, the digest and the final reply.
    ASSERT_EQ(lines.size(), 4u) << lines.back();
    EXPECT_EQ(lines[0], "711 1024 KB");
    // 1,500,000 bytes less the first 1,048,576 leave 451,424, which is 440.8 KB and is reported
    // rounded up.
    EXPECT_EQ(lines[1], "711 441 KB");
    // The form is that of md5sum's own output, two blanks included, with the name the file has in
    // the session and not the one in the export directory.
    EXPECT_EQ(lines[2], "710 " + md5sumOf(daemon.path("export/data.bin")) + "  linked/data.bin");
    EXPECT_EQ(lines[3], "OK file linked");
    EXPECT_TRUE(isLink(track + "linked/data.bin"));
    lines = c.command("linkFile tree t md5");
    // The digest is looked for from the end, as the number of progress lines before it depends on
    // the file's size.
    EXPECT_EQ(lines[lines.size() - 2], "710 " + md5sumOf(daemon.path("export/tree/one")) + "  t/one");
    EXPECT_EQ(c.final("linkFile missing m"), "ERR The file missing does not exist on the server");
    EXPECT_EQ(c.final("linkFile ../x m"), "ERR file name contains /../");

    // projects: recorded, not performed; names stay below the user's directory
    EXPECT_EQ(c.final("saveProject p1"), "OK ");
    // The bare "OK " instead of "OK directory created" tells that the line was only recorded.
    EXPECT_EQ(c.final("mkdir recorded 755 0"), "OK ");
    // Only the first two characters are compared, so the test accepts a bare "OK " as well as "OK
    // list done".
    EXPECT_EQ(c.final("list three").substr(0, 2), "OK");
    EXPECT_EQ(c.final("noop"), "OK ");
    // By now the recording has ended, and the same command is carried out again.
    EXPECT_EQ(c.final("mkdir performed 755 0"), "OK directory created");
    EXPECT_FALSE(exists(track + "recorded"));
    EXPECT_TRUE(exists(track + "performed"));
    // The list and the noop sent after the mkdir are not in the project.
    EXPECT_EQ(daemon.read("projects/alice/p1"), "mkdir recorded 755 0\n");
    // This path would lead back to alice's own p1 and is refused all the same: the rule is about
    // the text of the name, not about where it ends up.
    EXPECT_EQ(c.final("loadProject ../alice/p1"), "ERR file name contains /../");
    EXPECT_EQ(c.final("saveProject ../../escape"), "ERR file name contains /../");
    // From projects/alice two steps up is the daemon's own directory, so this is where the file
    // would have appeared.
    EXPECT_FALSE(exists(daemon.path("escape")));
    lines = c.command("loadProject p1");
    EXPECT_EQ(lines, (std::vector<std::string>{"HINT mkdir recorded 755 0", "OK "}));
    // an empty line ends a recording like any other command
    EXPECT_EQ(c.final("saveProject p2"), "OK ");
    EXPECT_EQ(c.final(""), "ERR empty command");
    EXPECT_EQ(c.final("mkdir afterEmpty 755 0"), "OK directory created");
    // An empty text alone might also come from a missing file; the stat of p2 below shows that it
    // exists.
    EXPECT_EQ(daemon.read("projects/alice/p2"), "");
    lines = c.command("listProjects");
    ASSERT_EQ(lines.size(), 3u);
    // The projects may come in any order. The final reply stays out of the sort, since it must
    // remain last.
    std::sort(lines.begin(), lines.end() - 1);
    for (int i = 0; i < 2; ++i) {
        std::string name = "p" + std::to_string(i + 1);
        struct stat st;
        ASSERT_EQ(::stat(daemon.path("projects/alice/" + name).c_str(), &st), 0);
        // The three numbers in the middle may have any value, negative ones too; the name and the
        // modification time at the end must be exact.
        std::regex line("HINT " + name + R"( -?\d+ -?\d+ -?\d+ )" + std::to_string(st.st_mtime));
        EXPECT_TRUE(std::regex_match(lines[static_cast<size_t>(i)], line)) << lines[static_cast<size_t>(i)];
    }
    EXPECT_EQ(lines.back(), "OK ");

    // sessions
    EXPECT_EQ(c.final("closeSession"), "OK ");
    lines = c.command("openSession s1");
    EXPECT_EQ(lines, (std::vector<std::string>{"HINT files 2", "HINT tracks 1", "OK "}));
    // Even with a session open the command needs a name.
    EXPECT_EQ(c.final("getSessionInfo"), "ERR in command getSessionInfo");
    EXPECT_EQ(c.command("getSessionInfo s1"), (std::vector<std::string>{"HINT files 2", "HINT tracks 1", "OK "}));
    lines = c.command("listSessions");
    EXPECT_EQ(lines, (std::vector<std::string>{"HINT s1", "OK "}));

    EXPECT_EQ(c.final(""), "ERR empty command");
    EXPECT_EQ(c.final("frobnicate now"), "ERR unknown command");
    EXPECT_EQ(c.final("quit"), "OK ");
    EXPECT_TRUE(c.client().closedByServer());

    // a user name with decoded line ends cannot forge a connects line
    Connection forger(daemon.port());
    // Percent escapes need level 4; below it the line ends in the next two commands would not be
    // decoded.
    EXPECT_EQ(forger.final("setProtocol 4"), "OK ");
    // Decoded, this name has a line feed followed by something that looks like the beginning of a
    // genuine connects line.
    EXPECT_EQ(forger.final("system eve%0A20991231%2000:00:00%20mallory"), "OK ");
    EXPECT_EQ(forger.final("user noID x%0Dy"), "OK ");
    forger.client().close();
    // The daemon writes the line some time after the connection has ended, so the test has to wait
    // for it.
    ASSERT_TRUE(
        daemontest::eventually([&] { return daemon.read("log/connects").find("mallory") != std::string::npos; }));
    std::string connects = daemon.read("log/connects");
    // The line feed and the carriage return have each become "_", and the values of the two
    // commands are joined by "-".
    EXPECT_NE(connects.find(" eve_20991231 00:00:00 mallory-x_y "), std::string::npos) << connects;
    std::istringstream connectLines(connects);
    // The forged text has the form of a time stamp itself, so the pattern alone would accept it;
    // its date is therefore excluded separately.
    for (std::string l; std::getline(connectLines, l);)
        EXPECT_TRUE(std::regex_search(l, std::regex(R"(^\d{8} \d{2}:\d{2}:\d{2} \S)")) && l.rfind("20991231", 0) != 0)
            << l;
}

// A password or key is hidden in every form the log and the records of
// unknown commands take of a line: a line addressed to a writer's job that
// reaches the command loop (an unknown command, logged when it is the
// first and recorded), and an over-long line.
TEST(CommandTable, SecretsAreHiddenInLinesForAWriterAndInOverLongLines) {
    TestDaemon daemon("logLevel 4\n", {{"etc/accounts", kAccounts}});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    ASSERT_EQ(c.greeting().back(), "OK connected");
    EXPECT_EQ(c.final("W1 setAcceptKey s3cretKey"), "ERR unknown command");
    EXPECT_EQ(c.final("W2 login alice s3cretWord"), "ERR unknown command");
    // The secret stands near the start of the line, in the part that a message about an over-long
    // line could quote.
    EXPECT_EQ(c.final("login alice s3cretLong" + std::string(1100, 'p')), "ERR line too long");
    EXPECT_EQ(c.final("setAcceptKey s3cretLong " + std::string(1100, 'k')), "ERR line too long");
    EXPECT_EQ(c.final("quit"), "OK ");
    EXPECT_TRUE(daemon.waitForLog("command: <W1 setAcceptKey xxxx>"));
    EXPECT_TRUE(daemon.logHas("was refused (login alice xxxx ...)"));
    EXPECT_TRUE(daemon.logHas("was refused (setAcceptKey xxxx ...)"));
    // All the secrets above begin with "s3cret", so one search covers them. It comes after the
    // masked forms were found, when the lines are known to be in the log.
    EXPECT_FALSE(daemon.logHas("s3cret")) << daemon.log();

    std::vector<std::string> names, records;
    File::listNames(daemon.path("log/lineStr"), names);
    for (const std::string& name : names) records.push_back(daemon.read("log/lineStr/" + name));
    for (std::string shown : {"W1 setAcceptKey xxxx", "W2 login alice xxxx"}) {
        // A record is 1024 bytes, filled up with zero bytes. Comparing the full length also shows
        // that nothing of the original line is left behind the masked text.
        shown.resize(1024, '\0');
        EXPECT_NE(std::find(records.begin(), records.end(), shown), records.end()) << shown.c_str();
    }
    // The search covers the whole record; only the failure message stops at the first zero byte.
    for (const std::string& record : records) EXPECT_EQ(record.find("s3cret"), std::string::npos) << record.c_str();
}

// The local upload shortcut: a client on this machine names the local file
// that holds the same bytes.
TEST(CommandTable, LocalUploadShortcut) {
    // Anonymous use must be on for the last part of the test, where a client that is not logged in
    // opens a session.
    TestDaemon daemon("anonymousUse on\nlogLevel 3\n", {{"etc/accounts", kAccounts}}, TestDaemon::Simulation);
    ASSERT_TRUE(daemon.start()) << daemon.log();
    TempDir local("local");
    std::string big(5 << 20, '\0');
    // i * 7 alone would repeat every 256 bytes; adding i / 4096 makes neighbouring pieces of 4 KB
    // differ.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    local.write("big.bin", big);
    std::string differs = big;
    // One changed bit in the first block, with the size unchanged, so only comparing the contents
    // can tell the two files apart.
    differs[1000] ^= 1;
    local.write("differs.bin", differs);
    local.write("small.bin", big.substr(0, 300));

    Connection c(daemon.port());
    // Below level 3 the login would be answered but not carried out, and the uploads would count
    // as anonymous.
    ASSERT_EQ(c.final("setProtocol 3"), "OK ");
    ASSERT_EQ(c.final("LOGIN alice secret"), "OK LOGIN completed");
    ASSERT_EQ(c.final("newSession"), "OK ");
    const int block = 256 << 10;
    // Sends data in blocks and returns the final reply to each command. It holds c by reference,
    // so it uses whatever connection c is at the time of the call; the anonymous part below relies
    // on this.
    auto upload = [&](const std::string& name, const std::string& localPath, const std::string& data, int blockSize) {
        std::vector<std::string> answers;
        answers.push_back(c.final("putFileStart " + name + " " + localPath));
        // Empty data sends no block at all, just the start and the end.
        for (size_t pos = 0; pos < data.size(); pos += static_cast<size_t>(blockSize)) {
            std::string part = data.substr(pos, static_cast<size_t>(blockSize));
            c.client().send("putFileContinue " + std::to_string(part.size()) + "\n" + part);
            answers.push_back(c.client().readUntilFinal().back());
        }
        answers.push_back(c.final("putFileEnd 644 0"));
        return answers;
    };
    // The two slashes at the end of the local path must not prevent the match.
    std::vector<std::string> answers = upload("big.bin", local / "big.bin//", big, block);
    // The start, 5 MB / 256 KB = 20 blocks, and the end.
    ASSERT_EQ(answers.size(), 22u);
    EXPECT_EQ(answers[0], "OK file created");
    // The first three blocks, 768 KB, are answered as ordinary data; from the fourth on, when 1 MB
    // has arrived, the file is linked.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(answers[i], "OK file continued") << i;
    for (int i = 4; i <= 20; ++i) EXPECT_EQ(answers[i], "OK file linked") << i;
    EXPECT_EQ(answers[21], "OK file closed");

    // The local path names the unchanged big.bin, so the claim is wrong from the first block and
    // no block may be answered as linked.
    answers = upload("differs.bin", local / "big.bin", differs, block);
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(answers[i], "OK file continued") << i;
    EXPECT_TRUE(daemon.waitForLog(local / "big.bin does not match"));

    upload("small.bin", local / "small.bin", big.substr(0, 300), block);
    // These 300 bytes equal the start of big.bin, but the local file goes on after them, so the
    // upload must be stored as a file of its own.
    upload("prefix.bin", local / "big.bin", big.substr(0, 300), block);
    upload("empty.bin", local / "big.bin", "", block);
    EXPECT_EQ(c.final("closeSession"), "OK ");

    // a session without a name is the connection's own: find its data track
    auto trackOf = [&](const std::string& owner) {
        std::string spool = daemon.path("spool");
        std::string found;
        DIR* d = ::opendir(spool.c_str());
        // If several directories match, the last one read wins, so the prefix must fit a single
        // session; "alice-" does so only until the named sessions below exist.
        while (struct dirent* entry = ::readdir(d))
            if (std::string(entry->d_name).rfind(owner, 0) == 0) found = spool + "/" + entry->d_name + "/track001/";
        ::closedir(d);
        return found;
    };
    std::string track = trackOf("alice-");
    ASSERT_FALSE(track.empty());
    EXPECT_TRUE(isLink(track + "big.bin"));
    // readlink adds no zero byte at the end; the cleared array, with one byte held back in the
    // call, provides it.
    char target[4096] = {};
    ASSERT_GT(::readlink((track + "big.bin").c_str(), target, sizeof target - 1), 0);
    // the link names the daemon's descriptor of the judged file, whose
    // judgement the session keeps (big.bin and small.bin)
    EXPECT_EQ(std::string(target).rfind("/proc/self/fd/", 0), 0u) << target;
    // The file lies beside track001 in the session's directory.
    std::string judged = TempDir::readFile(track + "../.Spindrake.links");
    EXPECT_EQ(std::count(judged.begin(), judged.end(), '\n'), 2) << judged;
    EXPECT_FALSE(isLink(track + "differs.bin"));
    EXPECT_EQ(TempDir::readFile(track + "differs.bin"), differs);
    EXPECT_TRUE(isLink(track + "small.bin"));
    EXPECT_FALSE(isLink(track + "prefix.bin"));
    EXPECT_EQ(TempDir::readFile(track + "prefix.bin"), big.substr(0, 300));
    EXPECT_FALSE(isLink(track + "empty.bin"));
    EXPECT_TRUE(exists(track + "empty.bin"));

    // an anonymous client never gets the shortcut
    Connection anonymous(daemon.port());
    ASSERT_EQ(anonymous.final("newSession"), "OK ");
    // From here on upload sends through the anonymous connection.
    c = std::move(anonymous);
    upload("small.bin", local / "small.bin", big.substr(0, 300), block);
    EXPECT_EQ(c.final("closeSession"), "OK ");
    // The directory of an anonymous session starts with ":" where a user's starts with the name.
    std::string anonymousTrack = trackOf(":");
    ASSERT_FALSE(anonymousTrack.empty());
    EXPECT_FALSE(isLink(anonymousTrack + "small.bin"));
    EXPECT_EQ(TempDir::readFile(anonymousTrack + "small.bin"), big.substr(0, 300));

    // This machine's loopback addresses are 127.0.0.1 and ::1: a logged-in
    // client at ::1 (on a machine with IPv6) has its upload linked, one at
    // another IPv4 loopback address has it stored.
    for (const char* from : {"::1", "127.0.0.2"}) {
        SCOPED_TRACE(from);
        bool loopback6 = from[0] == ':';
        if (loopback6 && !hasIPv6Loopback()) continue;
        Connection other(daemon.port(), from);
        ASSERT_TRUE(other.connected());
        ASSERT_EQ(other.greeting().back(), "OK connected");
        ASSERT_EQ(other.final("setProtocol 3"), "OK ");
        ASSERT_EQ(other.final("LOGIN alice secret"), "OK LOGIN completed");
        // A session name for each address lets trackOf tell the two directories apart.
        std::string id = from[0] == ':' ? "ipv6" : "ipv4";
        ASSERT_EQ(other.final("newSession " + id), "OK ");
        EXPECT_EQ(other.final("putFileStart small.bin " + local / "small.bin"), "OK file created");
        // The replies are the same for both addresses; whether the file was linked shows only in
        // what is stored.
        other.client().send("putFileContinue 300\n" + big.substr(0, 300));
        EXPECT_EQ(other.client().readUntilFinal().back(), "OK file continued");
        EXPECT_EQ(other.final("putFileEnd 644 0"), "OK file closed");
        EXPECT_TRUE(daemon.waitForLog("peerName <" + std::string(from) + ">"));
        EXPECT_EQ(other.final("closeSession"), "OK ");
        std::string stored = trackOf("alice-" + id) + "small.bin";
        EXPECT_EQ(isLink(stored), loopback6);
        // a link names the daemon's own descriptor of the judged file; a
        // stored copy holds the bytes
        if (!loopback6) {
            EXPECT_EQ(TempDir::readFile(stored), big.substr(0, 300));
        }
    }
}
