// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

#include "ConfigTestSupport.h"
#include "config/Config.h"
#include "config/ConfigPassword.h"
#include "core/Log.h"

using configtest::ConfigRoot;
using configtest::readFile;
using configtest::writeFile;

namespace {

// Makes log the default log for the life of the guard.
struct DefaultLog {
    // The member is constructed before this body runs, so its address is already that of a
    // complete log.
    DefaultLog() { Log::setDefault(&log); }
    // The body runs before the member is destroyed, so the default log never points to a dead
    // object.
    ~DefaultLog() { Log::setDefault(nullptr); }
    Log log;
};

// The text between two section headings of a configuration text.
std::string section(const std::string& text, const char* from, const char* to) {
    size_t a = text.find(from), b = text.find(to);
    // The marker makes a missing or misplaced heading visible in the failure output and keeps
    // substr() from being called with a bad range.
    if (a == std::string::npos || b == std::string::npos || b < a) return "<missing>";
    return text.substr(a, b - a);
}

bool isGeneratedPassword(const std::string& text) {
    // The whole text must match, so an empty text or one with a line break at the end is no
    // generated password.
    return std::regex_match(text, std::regex("[A-Z]{16}"));
}

}  // namespace

TEST(ConfigStart, MissingFilesAreCreatedWithDefaultContent) {
    ConfigRoot root;
    auto config = root.make();
    // make() alone writes nothing; this call creates the files and then reads them.
    config->readAtStart();
    std::string text = readFile(root.configFile());
    // Searching backwards from position 0 can only match at the beginning, so this is a test for
    // the exact file header.
    EXPECT_EQ(text.rfind("# Configuration of Spindrake\n# See config.html for details\n\n\n# 1. Features\n\n", 0), 0u)
        << text;
    const char* headings[] = {
        "# 1. Features", "# 2. Server", "# 3. Directories", "# 4. Cache", "# 5. CD-ROM(s) and CD-writer(s)",
        "# 6. Programs", "# 7. Options"};
    size_t last = 0;
    for (const char* h : headings) {
        // The line breaks around the heading keep a mention in running text from counting. Each
        // position must lie behind the last one, which proves the order of the sections.
        size_t at = text.find(std::string("\n") + h + "\n\n");
        ASSERT_NE(at, std::string::npos) << h;
        EXPECT_GT(at, last) << h;
        last = at;
    }
    std::string server = section(text, "# 2. Server", "# 3. Directories");
    // The lines are searched as one block, so their order and the lack of anything between them
    // are tested too.
    EXPECT_NE(server.find("\ngroup=spindrak\nuser=spindrak\nportNo=12411\nstatusPortNo=0\nmaxOpenConnections=10\n"),
              std::string::npos)
        << server;
    // The leading line break ties each entry to the start of a line, so the commented eMailOnError
    // line is found only with its number sign.
    for (const std::string& line : std::vector<std::string>{
             "\naudioCDSupport=on\n", "\nuseUTF8=off\n", "\nverify=2\n", "\nspoolDir=" + root.dir / "spool" + "\n",
             "\nmaxOpenSessions=3\n", "\nmaxSpeed=8\n", "\nmkisofsPath=" + root.dir / "tools/mkisofs" + "\n",
             "\ncdrecordPath=" + root.dir / "tools/cdrecord" + "\n", "\n#eMailOnError=admin@localhost\n",
             "\norganization=unknown\n", "\nremoveSessions=off\n", "\nwaitForCD=10\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The heading loop has already proved both headings present, so a miss here really means that
    // maxSpeed is in another section.
    EXPECT_EQ(section(text, "# 1. Features", "# 2. Server").find("maxSpeed"), std::string::npos);
    EXPECT_EQ(config->errorState(), 0) << "the default file reads without fault: " << config->errorMessage();

    EXPECT_EQ(readFile(root.dir / "etc/greeting"),
              "Welcome to Spindrake.\n\nThis is the contents of " + root.dir / "etc/greeting" + ".\n");
    // The dollar names are stored as they are; the template is not filled in when it is created.
    EXPECT_EQ(readFile(root.dir / "etc/waitForCD"),
              "The CD-writer No. $writerNo ($writerType) was reserved for $reservedMinutes minutes.\n"
              "Please insert a CD-R(W) and wait until it is ejected!\n\nThis is the contents of " +
                  root.dir / "etc/waitForCD" + ".\n");
}

TEST(ConfigStart, EmptyFilesAreFilledButOwnTextsStay) {
    ConfigRoot root;
    // An existing file without content is treated like a missing one and gets the default text.
    writeFile(root.configFile(), "");
    writeFile(root.dir / "etc/greeting", "Hello\n");
    auto config = root.make();
    config->readAtStart();
    EXPECT_NE(readFile(root.configFile()).find("# 7. Options"), std::string::npos);
    EXPECT_EQ(readFile(root.dir / "etc/greeting"), "Hello\n");
}

TEST(ConfigPasswordFile, FirstStartStoresOnlyAHashOfTheGeneratedPassword) {
    ConfigRoot root;
    auto config = root.make();
    // The return value carries the generated password in plain form, while the file gets only the
    // hash.
    std::string generated = config->readAtStart();
    ASSERT_TRUE(isGeneratedPassword(generated)) << generated;
    std::string stored = readFile(root.dir / "etc/password");
    EXPECT_EQ(stored.find(generated), std::string::npos);
    // The prefix $6$ marks a SHA-512 hash in the format of crypt.
    EXPECT_EQ(stored.rfind("$6$", 0), 0u) << stored;
    // readPassword() gives one line without its end, so equality also shows that the hash is
    // stored without a line break.
    EXPECT_EQ(config->readPassword(), stored);
    struct stat st;
    ASSERT_EQ(::stat((root.dir / "etc/password").c_str(), &st), 0);
    // The mask removes the file type bits; what is left must be read and write for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(config->checkPassword(generated));
    EXPECT_FALSE(config->checkPassword("WRONGPWD"));
    EXPECT_FALSE(config->checkPassword(stored)) << "the hash itself is no password";

    // A second Config on the same root stands for a restart: the empty result says that no new
    // password was made.
    auto again = root.make();
    EXPECT_EQ(again->readAtStart(), "") << "a set password is kept";
    EXPECT_EQ(readFile(root.dir / "etc/password"), stored);
}

TEST(ConfigPasswordFile, PlainPasswordOfAnOlderInstallationIsAcceptedAndHashed) {
    ConfigRoot root;
    // Only the first line counts as the password.
    writeFile(root.dir / "etc/password", "Secret12\nsecond line\n");
    auto config = root.make();
    EXPECT_EQ(config->readPassword(), "Secret12");
    EXPECT_TRUE(config->checkPassword("Secret12"));
    // A correct beginning is not enough; the whole password is compared.
    EXPECT_FALSE(config->checkPassword("Secret1"));
    // Nothing was generated, so the result is empty, yet the call replaces the plain text in the
    // file with its hash.
    EXPECT_EQ(config->readAtStart(), "");
    std::string stored = readFile(root.dir / "etc/password");
    EXPECT_EQ(stored.find("Secret12"), std::string::npos);
    EXPECT_TRUE(ConfigPassword::isHashed(stored));
    EXPECT_TRUE(config->checkPassword("Secret12"));
}

TEST(ConfigPasswordFile, PlaceholderOrMissingFileMeansNoPassword) {
    ConfigRoot root;
    auto config = root.make();
    // Without a file the placeholder is returned as the password text, so checkPassword() has to
    // refuse it explicitly, as the next checks show.
    EXPECT_EQ(config->readPassword(), ConfigPassword::kPlaceholder);
    EXPECT_FALSE(config->checkPassword(ConfigPassword::kPlaceholder));
    EXPECT_FALSE(config->checkPassword(""));
    writeFile(root.dir / "etc/password", ConfigPassword::kPlaceholder);
    EXPECT_FALSE(config->checkPassword(ConfigPassword::kPlaceholder));
    std::string generated = config->readAtStart();
    EXPECT_TRUE(isGeneratedPassword(generated)) << "the placeholder is replaced at the start";
    EXPECT_TRUE(config->checkPassword(generated));
}

TEST(ConfigPasswordFile, HashesAreSaltedAndVerified) {
    std::string a = ConfigPassword::hash("abc"), b = ConfigPassword::hash("abc");
    // Each hash gets its own salt, so equal passwords give different texts and have to be checked
    // with verify(), not by comparing hashes.
    EXPECT_NE(a, b);
    EXPECT_TRUE(ConfigPassword::verify("abc", a));
    EXPECT_TRUE(ConfigPassword::verify("abc", b));
    EXPECT_FALSE(ConfigPassword::verify("abd", a));
    EXPECT_FALSE(ConfigPassword::verify("", a));
    // An empty stored text matches nothing, not even an empty password.
    EXPECT_FALSE(ConfigPassword::verify("", ""));
}

TEST(ConfigLoad, ShowsTheGeneratedPasswordOnceAndRegistersTheLogDirectory) {
    ConfigRoot root;
    // The guard must exist before load(), which hands the log directory to the default log of that
    // moment.
    DefaultLog defaultLog;
    testing::internal::CaptureStdout();
    Config* config = Config::load("");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(Config::instance(), config);
    std::smatch m;
    // The whole output has to match, so the password line is the only thing printed. The groups in
    // m point into out, which therefore must stay alive and unchanged.
    ASSERT_TRUE(std::regex_match(out, m, std::regex("Configuration password: ([A-Z]{16})\n"))) << out;
    EXPECT_TRUE(config->checkPassword(m[1]));
    EXPECT_EQ(defaultLog.log.logDir(), root.dir / "log");
    // load() makes its own Config, so the test accounts reach it only through the static account
    // files that the root has set. They give spindrak the id of the running user.
    EXPECT_EQ(config->uid(), static_cast<int>(::geteuid()));

    testing::internal::CaptureStdout();
    Config::load("");
    // The password file is filled by now, so the second start prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ConfigLoad, EscapingExceptionIsWrittenToStandardOutput) {
    ConfigRoot root;
    // The directory is never created, so writing the default file fails during load().
    root.env.set("CONFIGDIR", root.dir / "missing");
    testing::internal::CaptureStdout();
    Config* config = Config::load("");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Config::load(): Cannot create configFile " + root.dir / "missing/config" + "\n");
    // load() does not pass the exception on; the caller still gets a configuration with its
    // defaults.
    EXPECT_EQ(config->getActiveInt("portNo"), 12411);
}

TEST(ConfigLog, CachedValuesGoIntoTheDefaultLog) {
    ConfigRoot root;
    // The values are passed on while the files are read, so the log has to be in place before
    // read().
    DefaultLog defaultLog;
    auto config = root.read("logLevel 4\nsupportForm off\ndebug Process::start\nmaxMBytesPerSession 99\n");
    EXPECT_EQ(config->logLevel(), 4);
    EXPECT_EQ(config->maxMBytesPerSession(), 99);
    EXPECT_FALSE(config->supportForm());
    EXPECT_EQ(config->debugSelection(), "Process::start");
    // The same three settings must arrive in the log itself, not just in the copies kept by the
    // configuration.
    EXPECT_EQ(defaultLog.log.level(), 4);
    EXPECT_FALSE(defaultLog.log.supportForm());
    EXPECT_EQ(defaultLog.log.debugSelection(), "Process::start");
}
