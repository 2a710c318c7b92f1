// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <vector>

#include "ConfigTestSupport.h"
#include "config/Config.h"

using configtest::ConfigRoot;
using configtest::writeFile;

namespace {

// The error recorded for the first faulty line of path.
std::string lineError(const std::string& path, int line, const std::string& text, const std::string& message) {
    // The text is given as name=value, whatever separator the file used.
    return "Error in " + path + ": line " + std::to_string(line) + ": \"" + text + "\": " + message;
}

// A faulty line between two good ones: the fault recorded with its line,
// reading going on, and the numbers that have ranges at their defaults.
struct FaultyLine {
    // The line as it stands in the file, with its own line end, since the next line is appended
    // directly to it.
    const char* line;
    // The same line as the message quotes it: outer blanks gone and name and value joined by "=",
    // so "fooBar 1" is expected as "fooBar=1".
    const char* text;
    const char* message;
};

// Runs each case in a fresh root, because only the first fault of a read is recorded and an
// earlier case would hide the next.
void expectFaultyLines(const std::vector<FaultyLine>& cases) {
    for (const FaultyLine& c : cases) {
        ConfigRoot root;
        auto config = root.read(std::string("ejectOnDone=off\n") + c.line + "portNo=3333\n");
        EXPECT_EQ(config->errorMessage(), lineError(root.configFile(), 2, c.text, c.message));
        EXPECT_EQ(config->errorState(), 100);
        EXPECT_EQ(config->getActiveInt("portNo"), 3333) << "reading goes on after " << c.line;
        EXPECT_FALSE(config->getActiveBoolean("ejectOnDone"));
        // These names have items, so the default is asked from the item itself and not repeated
        // here. A case that gave one of them a valid value would fail this check.
        for (const char* name : {"maxOpenConnections", "historyLength", "logLevel", "idleTimeout", "maxOpenSessions"})
            EXPECT_EQ(config->getActiveInt(name), config->item(config->findItem(name)).intValue(ConfigItem::DEFAULT))
                << name << " after " << c.line;
        // These two are read through accessors of their own, so their defaults, 0 and 10, are
        // written out.
        EXPECT_EQ(config->statusPortNo(), 0) << c.line;
        EXPECT_EQ(config->maxCopies(), 10) << c.line;
        EXPECT_FALSE(config->hasItem("device.PLEXTOR-1.CD-R")) << "a refused drive setting adds no item";
    }
}

}  // namespace

TEST(ConfigFile, NameAndValueSeparatedByBlanksOrEquals) {
    // Covers a blank, an equals sign, blanks around both, and a tab after a name in capitals:
    // names are matched without regard to case.
    for (const char* line : {"portNo 12412\n", "portNo=12412\n", "  portNo = 12412  \n", "PORTNO\t12412\n"}) {
        ConfigRoot root;
        auto config = root.read(line);
        EXPECT_EQ(config->getActiveInt("portNo"), 12412) << line;
        EXPECT_EQ(config->errorState(), 0) << config->errorMessage();
    }
}

TEST(ConfigFile, SecondLineOfAnItemIsRecordedWithItsLineNumber) {
    ConfigRoot root;
    auto config = root.read("# ports\nportNo=1000\nlogLevel=2\nportNo = 2000\nmaxCopies=x\n");
    EXPECT_EQ(config->getActiveInt("portNo"), 1000);
    EXPECT_EQ(config->getActiveInt("logLevel"), 2);
    EXPECT_EQ(config->errorState(), 100);
    EXPECT_EQ(config->errorMessage(), lineError(root.configFile(), 4, "portNo=2000", "portNo already set in line 2"));
}

TEST(ConfigFile, FaultsOfSingleLines) {
    // Covers unknown names, a "#" that follows blanks and so starts no comment, names with a
    // message of their own, and values of the wrong type. The wording for a bad number differs by
    // setting: portNo names the value in angle brackets, maxCopies does not.
    expectFaultyLines({
        {"fooBar 1\n", "fooBar=1", "unknown symbol"},
        {"  #portNo 1\n", "#portNo=1", "unknown symbol"},
        {"imageFile /tmp/x\n", "imageFile=/tmp/x", "now internal, remove line"},
        {"maxStoreMBs 500\n", "maxStoreMBs=500", ": use maxMBytesInSpoolDir (see Spindrake/config.eg)"},
        {"portNo=abc\n", "portNo=abc", "invalid integer <abc>"},
        {"SSL=yes\n", "SSL=yes", "invalid boolean"},
        {"maxCopies 3x\n", "maxCopies=3x", "invalid integer value"},
        {"statusPortNo on\n", "statusPortNo=on", "invalid integer value"},
        {"laser maybe\n", "laser=maybe", "invalid boolean"},
    });
}

// Every number has its range: a value outside it, no number or nothing is
// a faulty line that keeps the default, never a wrapped or zero value.
TEST(ConfigFile, IntegersOutsideTheirRangeOrEmptyAreFaultyLines) {
    // Some values are chosen to look valid if cut to 32 bits: 4294967306 would become 10 and
    // 4294967304 would become 8, both within their ranges, and 4294967296 would become 0. The
    // check has to be made on the full number.
    expectFaultyLines({
        {"maxOpenConnections 4294967296\n", "maxOpenConnections=4294967296",
         "out of range <4294967296> (1 to 10000)"},
        {"historyLength 4294967306\n", "historyLength=4294967306", "out of range <4294967306> (0 to 1000)"},
        {"portNo=70000\n", "portNo=70000", "out of range <70000> (1 to 65535)"},
        {"maxOpenConnections=-1\n", "maxOpenConnections=-1", "out of range <-1> (1 to 10000)"},
        {"logLevel=-3\n", "logLevel=-3", "out of range <-3> (1 to 9)"},
        {"logLevel=\n", "logLevel=", "invalid integer <>"},
        {"idleTimeout=\n", "idleTimeout=", "invalid integer <>"},
        {"maxOpenSessions 12on\n", "maxOpenSessions=12on", "invalid integer <12on>"},
        {"device.PLEXTOR-1.CD-R 4294967304\n", "device.PLEXTOR-1.CD-R=4294967304",
         "out of range <4294967304> (0 to 256)"},
        {"statusPortNo 70001\n", "statusPortNo=70001", "out of range <70001> (0 to 65535)"},
        {"maxCopies -2\n", "maxCopies=-2", "out of range <-2> (1 to 100)"},
        {"waitForCD 99999999999\n", "waitForCD=99999999999", "out of range <99999999999> (0 to 1440)"},
    });
    // The edges themselves are values.
    ConfigRoot root;
    // Takes the top of the range for both ports and logLevel, and the bottom for
    // maxOpenConnections and idleTimeout, so a limit that wrongly excludes its own edge shows up
    // as an error.
    auto config = root.read("portNo 65535\nmaxOpenConnections 1\nlogLevel 9\nidleTimeout 0\nstatusPortNo 65535\n");
    EXPECT_EQ(config->errorState(), 0) << config->errorMessage();
    EXPECT_EQ(config->getActiveInt("portNo"), 65535);
    EXPECT_EQ(config->getActiveInt("maxOpenConnections"), 1);
    EXPECT_EQ(config->getActiveInt("logLevel"), 9);
    EXPECT_EQ(config->statusPortNo(), 65535);
}

TEST(ConfigFile, OnlyTheFirstFaultyLineIsRecorded) {
    ConfigRoot root;
    // The last line is good and shows that reading continues after two faults, though only the
    // first is reported.
    auto config = root.read("unknownOne 1\nunknownTwo 2\nportNo 7\n");
    EXPECT_EQ(config->errorMessage(), lineError(root.configFile(), 1, "unknownOne=1", "unknown symbol"));
    EXPECT_EQ(config->getActiveInt("portNo"), 7);
}

TEST(ConfigFile, IgnoredNamesAndKeywords) {
    ConfigRoot root;
    // Gives HOME a known value first, so the last check of this test proves that the homeDir line
    // replaced it.
    root.env.set("HOME", "/before");
    auto config = root.read(
        "homeDir /tmp/spindrake-home\n"
        "maxSpeed 12\nmaxVerifySpeed 4\nCDwriters 0,0,0\nCDROM /dev/cdrom\nmaxOpenSessions auto\n"
        "organization  Big Company \neMailOnError admin@example.org\nimageOnTheFly off\nlaser off\n"
        "removeSessions on\nmaxCopies 5\nstatusPortNo 4465\nwaitForCD 3\ngroup nosuchgroup\nuser nosuchuser\n");
    EXPECT_EQ(config->errorState(), 0) << config->errorMessage();
    // The word auto is accepted without an error, although other text that is no number, such as
    // 12on, is refused for this setting.
    EXPECT_EQ(config->getActiveInt("maxOpenSessions"), 3);
    // The blanks around the value are dropped, the one inside it is kept.
    EXPECT_EQ(config->organization(), "Big Company");
    EXPECT_EQ(config->eMailOnError(), "admin@example.org");
    EXPECT_FALSE(config->imageOnTheFly());
    EXPECT_FALSE(config->laser());
    EXPECT_TRUE(config->removeSessions());
    EXPECT_EQ(config->maxCopies(), 5);
    EXPECT_EQ(config->statusPortNo(), 4465);
    EXPECT_EQ(config->waitForCDMinutes(), 3);
    EXPECT_EQ(config->user(), "spindrak") << "user and group count only in the root file";
    EXPECT_EQ(config->group(), "spindrak");
    EXPECT_STREQ(std::getenv("HOME"), "/tmp/spindrake-home");
}

TEST(ConfigFile, UserAndGroupInTheRootFile) {
    ConfigRoot root;
    // The second text is the root file. Only there do user and group take effect, and their names
    // are looked up in the account files, which give 4242 and 4343.
    auto config = root.read("portNo 1\n", "user testuser\ngroup testgroup\n");
    EXPECT_EQ(config->errorState(), 0) << config->errorMessage();
    EXPECT_EQ(config->user(), "testuser");
    EXPECT_EQ(config->uid(), 4242);
    EXPECT_EQ(config->group(), "testgroup");
    EXPECT_EQ(config->gid(), 4343);

    ConfigRoot other;
    auto unknown = other.read("portNo 1\n", "user nobody-here\n");
    EXPECT_EQ(unknown->errorMessage(), lineError(other.rootFile(), 1, "user=nobody-here", "Unknown user: nobody-here"));
}

TEST(ConfigFile, RootFileCannotOverrideTheOrdinaryFile) {
    ConfigRoot root;
    auto config = root.read("logLevel 2\nportNo=1000\n", "spoolDir /tmp\nportNo 2000\n");
    EXPECT_EQ(config->getActiveInt("portNo"), 1000);
    EXPECT_EQ(config->copyActiveValue("spoolDir"), "/tmp") << "the root file may add settings";
    EXPECT_EQ(config->errorMessage(), lineError(root.rootFile(), 2, "portNo=2000", "portNo already set in line 2"));
}

TEST(ConfigFile, RemovedLineKeepsItsValueAtTheNextRead) {
    ConfigRoot root;
    auto config = root.read("portNo 1000\nlogLevel 3\n");
    // Replaces the whole file, so portNo no longer has a line. Its 1000 can then only come from
    // the first read, while logLevel changes from 3 to 2.
    writeFile(root.configFile(), "logLevel 2\n");
    config->readFiles();
    EXPECT_EQ(config->getActiveInt("portNo"), 1000);
    EXPECT_EQ(config->getActiveInt("logLevel"), 2);
    EXPECT_EQ(config->errorState(), 0) << "a new read may set every item once more";
}

TEST(ConfigFile, LogKeywordsRaiseTheLevelInForceBeforeTheRead) {
    ConfigRoot root;
    auto config = root.read("logVerbose on\n");
    EXPECT_EQ(config->logLevel(), 4);
    ConfigRoot other;
    // The keyword must not count as a setting of logLevel, or the second line would be refused as
    // already set and the level would not be 2.
    auto later = other.read("logRequests on\nlogLevel 2\n");
    EXPECT_EQ(later->logLevel(), 2) << "a later logLevel line still applies";
    EXPECT_EQ(later->errorState(), 0) << later->errorMessage();
}

TEST(ConfigFile, DeviceLinesCreateIntegerItems) {
    ConfigRoot root;
    // No such items exist before the read; the lines create them. The third line repeats the
    // second, so 24 stays and 8 is reported as a fault.
    auto config = root.read("device.PLEXTOR-1.no 2\ndevice.PLEXTOR-1.CD-R 24\ndevice.PLEXTOR-1.CD-R 8\n");
    EXPECT_EQ(config->getActiveInt("device.PLEXTOR-1.no"), 2);
    // Names of created items are matched without regard to case too.
    EXPECT_EQ(config->getActiveInt("device.plextor-1.cd-r"), 24);
    // The default depends on the ending of the name: 1 for "no", 0 for a speed such as CD-R.
    EXPECT_EQ(config->item(config->findItem("device.PLEXTOR-1.no")).intValue(ConfigItem::DEFAULT), 1);
    EXPECT_EQ(config->item(config->findItem("device.PLEXTOR-1.CD-R")).intValue(ConfigItem::DEFAULT), 0);
    EXPECT_EQ(config->errorMessage(), lineError(root.configFile(), 3, "device.PLEXTOR-1.CD-R=8",
                                                "device.PLEXTOR-1.CD-R already set in line 2"));
    // deviceInt finds the item by the drive's prefix and the short name, so the prefix is set by
    // hand here to lead to device.PLEXTOR-1.CD-R.
    config->device(0).itemPrefix = "device.PLEXTOR-1";
    EXPECT_EQ(config->deviceInt(0, "CD-R"), 24);
}

TEST(ConfigFile, GarbageNeverStopsARead) {
    ConfigRoot root;
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end.
    std::string garbage("\x01\xff\xfe=\x00\x7f=zz\r\r\n", 12);
    garbage += std::string("\x00\x00\x00\n", 4);
    garbage += "\xc3\xa4\xe2\x82 \x80 value\n";
    std::string longLine = "organization " + std::string(5000, 'x') + "\n";
    // The last line deliberately lacks its line end and must still be read.
    auto config = root.read(garbage + longLine + "portNo abc\nmaxCopies 4\nlogLevel 3");
    EXPECT_EQ(config->maxCopies(), 4);
    EXPECT_EQ(config->getActiveInt("logLevel"), 3) << "the last line has no line end";
    // A line is read in pieces of at most 1023 characters. "organization " takes 13 of them, which
    // leaves 1010 for the value.
    EXPECT_EQ(config->organization(), std::string(1023 - 13, 'x')) << "the first piece of a long line";
    EXPECT_EQ(config->errorState(), 100);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the message and leaves open how the garbage is quoted.
    EXPECT_EQ(config->errorMessage().rfind("Error in " + root.configFile() + ": line 1: ", 0), 0u)
        << config->errorMessage();
}

TEST(ConfigFile, PiecesOfALongLineCountAsLines) {
    ConfigRoot root;
    std::string longValue(3000, 'y');
    auto config = root.read("cdrecordArgs " + longValue + "\nportNo abc\n");
    // 3,013 characters make three pieces, each a line: the second one is the
    // first fault, and the port line is line 4.
    std::string piece2(1023, 'y');
    // The second piece has no blank and no equals sign, so all of it is taken as a name with an
    // empty value, hence the "=" at the end.
    EXPECT_EQ(config->errorMessage(), lineError(root.configFile(), 2, piece2 + "=", "unknown symbol"));
    EXPECT_EQ(config->copyActiveValue("cdrecordArgs"), std::string(1023 - 13, 'y'));
}

TEST(ConfigFile, MissingOrdinaryFileIsCreatedButUnreadableIsAnError) {
    ConfigRoot root;
    auto config = root.make();
    // With true as second argument a missing file is passed over; with false, as below, it throws
    // a message with the path.
    config->readFile(root.rootFile(), true);  // a missing root file is normal
    EXPECT_EQ(configtest::thrownMessage([&] { config->readFile(root.dir / "none", false); }),
              "Cannot open the config file " + root.dir / "none");
}

TEST(ConfigAccounts, NamesAndNumbersFromTheAccountFiles) {
    ConfigRoot root;
    auto config = root.make();
    EXPECT_EQ(config->userId("testuser"), 4242);
    EXPECT_EQ(config->groupId("testgroup"), 4343);
    EXPECT_EQ(config->userName(4242), "testuser");
    EXPECT_EQ(config->groupName(4343), "testgroup");
    // A number without an account comes back as text, not as an error.
    EXPECT_EQ(config->userName(777), "777");
    // "test" is only the beginning of testuser; a name has to match as a whole.
    EXPECT_EQ(configtest::thrownMessage([&] { config->userId("test"); }), "Unknown user: test");
    EXPECT_EQ(configtest::thrownMessage([&] { config->groupId("nobody"); }), "Unknown group: nobody");
    // The first line has no fields at all, the second a number that ends in a letter. The number
    // is checked when its name is asked for: "bad" fails on 12k, while "odd" is simply not found.
    writeFile(root.dir / "broken", "odd\nbad:x:12k:1\n");
    config->setAccountFiles(root.dir / "broken", root.dir / "none");
    EXPECT_EQ(configtest::thrownMessage([&] { config->userId("bad"); }), "invalid integer <12k>");
    EXPECT_EQ(configtest::thrownMessage([&] { config->userId("odd"); }), "Unknown user: odd");
    // The group file named here is not created by this test, so the lookup falls back to the
    // number, as for an unknown one.
    EXPECT_EQ(config->groupName(0), "0");
}
