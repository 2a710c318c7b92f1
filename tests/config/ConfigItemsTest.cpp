// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>

#include "ConfigTestSupport.h"
#include "config/Config.h"
#include "config/ConfigDefaults.h"
#include "config/ToolPath.h"

using configtest::ConfigRoot;
using configtest::EnvGuard;
using configtest::TempDir;
using configtest::thrownMessage;
using configtest::writeFile;

namespace {

// The mode is set after writing because a stream creates files without the execute bit, and the
// tool search is meant to find a program that can be run.
void makeExecutable(const std::string& path) {
    writeFile(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), 0755);
}

}  // namespace

TEST(ConfigItems, AllItemsSortedCaseInsensitively) {
    // The root is declared first because the Config takes its defaults from the environment when
    // it is constructed, and the root sets that environment.
    ConfigRoot root;
    auto config = root.make();
    // The eight extras in the message are the certificate path, the site, the mail program, two
    // time-outs, the connection limit, the PAM user id and the listen address, so 84 + 8 = 92. A
    // new built-in setting has to raise this number.
    ASSERT_EQ(config->itemCount(), 92)
        << "84 settings, the internal certificate path, the documentation site, the mail program, the idle and "
           "login time-outs, the connections per address, the least user id for PAM and the listen address";
    // Each name is compared with its predecessor. The strict comparison also rules out two names
    // that differ only in letter case.
    for (int i = 1; i < config->itemCount(); ++i)
        EXPECT_LT(strcasecmp(config->item(i - 1).name().cText(), config->item(i).name().cText()), 0) << i;
    // The lookup ignores case, but the item keeps the spelling it was declared with.
    EXPECT_EQ(config->item(config->findItem("fennecraftdir")).name().str(), "FennecraftDir");
}

TEST(ConfigItems, LookupIgnoresLetterCase) {
    ConfigRoot root;
    auto config = root.make();
    // make() reads no file, so 12411 is the built-in default.
    EXPECT_EQ(config->getActiveInt("portNo"), 12411);
    EXPECT_EQ(config->getActiveInt("PORTNO"), 12411);
    EXPECT_EQ(config->getActiveInt("portno"), 12411);
    EXPECT_TRUE(config->getActiveBoolean("dvdsupport"));
    EXPECT_EQ(config->getActiveValue("CSSFILE").str(), "/default.css");
    EXPECT_EQ(config->copyActiveValue("Devices"), "auto");
    EXPECT_EQ(config->findItem("LOGLEVEL"), config->findItem("logLevel"));
}

TEST(ConfigItems, AccessorErrorTexts) {
    ConfigRoot root;
    auto config = root.make();
    // Each call is wrapped in a function so that it throws inside thrownMessage() and not while
    // the table is built. Messages repeat the name as the caller spelled it: adding PORTNO
    // collides with portNo, yet the text says PORTNO. copyActiveValue reports its type error under
    // the name getActiveValue. A number with trailing letters such as 12k is refused as a whole,
    // not read as 12.
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { config->getActiveBoolean("noSuchItem"); }, "noSuchItem does not exist"},
        {[&] { config->getActiveBoolean("portNo"); }, "invalid item in getActiveBoolean"},
        {[&] { config->getActiveInt("NoSuch"); }, "NoSuch does not exist"},
        {[&] { config->getActiveInt("spoolDir"); }, "invalid item in getActiveInt"},
        {[&] { config->getActiveValue("nope"); }, "nope does not exist"},
        {[&] { config->getActiveValue("portNo"); }, "invalid item in getActiveValue"},
        {[&] { config->copyActiveValue("simulation"); }, "invalid item in getActiveValue"},
        {[&] { config->getEditorBoolean("x"); }, "x does not exist"},
        {[&] { config->getEditorBoolean("spoolDir"); }, "invalid item in getEditorBoolean"},
        {[&] { config->getDefaultValue("y"); }, "y does not exist"},
        {[&] { config->getDefaultValue("verify"); }, "invalid item in getDefaultValue"},
        {[&] { config->findItem("Missing"); }, "Missing does not exist"},
        {[&] { config->addItem(ConfigItem::newInteger("PORTNO", 1)); }, "PORTNO already exists"},
        {[&] { config->setConfiguredValue(config->findItem("portNo"), "12k"); }, "invalid integer <12k>"},
        {[&] { config->setEditorValue(config->findItem("SSL"), "yes"); }, "invalid boolean"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrownMessage(c.call), c.message);
}

TEST(ConfigItems, DefaultsOfEachType) {
    ConfigRoot root;
    auto config = root.make();
    EXPECT_EQ(config->getActiveInt("maxMBytesInSpoolDir"), 4000);
    EXPECT_EQ(config->getActiveInt("defaultSpeedCD-RW"), 4);
    // This setting and verify are integers although they read like switches, so the Boolean and
    // text accessors would throw for them.
    EXPECT_EQ(config->getActiveInt("feature.calculateMD5"), 2);
    EXPECT_EQ(config->getActiveInt("verify"), 2);
    EXPECT_FALSE(config->getActiveBoolean("simulation"));
    EXPECT_TRUE(config->getActiveBoolean("supportForm"));
    EXPECT_EQ(config->copyActiveValue("mpg123Args"), "-q -r 44100 -s --stereo -");
    EXPECT_EQ(config->copyActiveValue("logoURL"), "/penguin.png");
    // This default follows the configuration directory, which the root has moved through
    // CONFIGDIR.
    EXPECT_EQ(config->copyActiveValue("defaultFilesDir"), root.etc() + "/default_files");
    // The root does not set HTTPDIR, so the built-in path shows here.
    EXPECT_EQ(config->copyActiveValue("httpDir"), "/var/Spindrake/http");
    EXPECT_EQ(config->copyActiveValue("exportDir"), "/var/Spindrake/export");
    EXPECT_EQ(config->maxMBytesPerSession(), 800);
    EXPECT_EQ(config->reservedMBytes(), 100);
    EXPECT_EQ(config->logLevel(), 1);
}

TEST(ConfigItems, DirectoriesAndToolsFromEnvironment) {
    ConfigRoot root;
    // The file has to exist before make(), since the search for tools runs while the defaults are
    // built.
    makeExecutable(root.dir / "bin/growisofs");
    // The root has already set BINDIR without a slash; this setting repeats it with one to show
    // that trailing slashes are cut off, and HTTPDIR does the same with two.
    root.env.set("BINDIR", root.dir / "bin/");
    root.env.set("HTTPDIR", root.dir / "http//");
    auto config = root.make();
    EXPECT_EQ(config->copyActiveValue("binDir"), root.dir / "bin");
    EXPECT_EQ(config->copyActiveValue("httpDir"), root.dir / "http");
    EXPECT_EQ(config->copyActiveValue("logDir"), root.dir / "log");
    // The program is found in BINDIR, so its full path becomes the default.
    EXPECT_EQ(config->copyActiveValue("growisofsPath"), root.dir / "bin/growisofs");
    // Nothing of that name anywhere: the configured directory stays.
    EXPECT_EQ(config->copyActiveValue("cdrecordSimulationPath"), root.dir / "bin/cdrecord-dummy");
    // The server's own copies are never searched for.
    EXPECT_EQ(config->copyActiveValue("cdrecordInternalPath"), root.dir / "tools/cdrecord");
    EXPECT_EQ(config->copyActiveValue("mkisofsInternalPath"), root.dir / "tools/mkisofs");
}

TEST(ConfigItems, SystemToolIsSearchedInTheSystemDirectories) {
    TempDir dir;
    EnvGuard env;
    for (const char* d : {"bin", "usr-bin", "usr-local-bin"}) ::mkdir((dir / d).c_str(), 0700);
    // The search list is passed in, so the result does not depend on what the host has installed.
    // The steps below add the program from the lowest rank to the highest, and each new copy must
    // win over the ones before.
    std::vector<std::string> search{dir / "usr-bin", dir / "usr-local-bin"};
    env.set("BINDIR", dir / "bin");
    // No copy exists yet, so the answer is the BINDIR directory joined with the name, although no
    // such file is there.
    EXPECT_EQ(ConfigDefaults::toolDefault("BINDIR", "/usr/bin", "growisofs", true, search), dir / "bin/growisofs");
    makeExecutable(dir / "usr-local-bin/growisofs");
    EXPECT_EQ(ConfigDefaults::toolDefault("BINDIR", "/usr/bin", "growisofs", true, search),
              dir / "usr-local-bin/growisofs");
    makeExecutable(dir / "usr-bin/growisofs");
    // Both searched directories now hold the program, and the earlier one in the list wins.
    EXPECT_EQ(ConfigDefaults::toolDefault("BINDIR", "/usr/bin", "growisofs", true, search), dir / "usr-bin/growisofs");
    makeExecutable(dir / "bin/growisofs");
    // A copy in BINDIR goes before the whole search list.
    EXPECT_EQ(ConfigDefaults::toolDefault("BINDIR", "/usr/bin", "growisofs", true, search), dir / "bin/growisofs");
    // With false as the fourth argument the list is ignored, even though both its directories hold
    // the program by now.
    EXPECT_EQ(ConfigDefaults::toolDefault("TOOLSDIR", "/var/Spindrake/bin", "growisofs", false, search),
              "/var/Spindrake/bin/growisofs");
    env.unset("BINDIR");
    // Without BINDIR and without a hit, the second argument supplies the directory.
    EXPECT_EQ(ConfigDefaults::toolDefault("BINDIR", "/usr/bin", "spindrake-no-such-tool", true, search),
              "/usr/bin/spindrake-no-such-tool");
}

TEST(ConfigItems, ConfigurationFileAndDirectory) {
    TempDir dir;
    EnvGuard env;
    // ConfigRoot is not used here because it would set CONFIGDIR, and the first block needs the
    // built-in paths.
    env.unsetAll();
    {
        // Every block constructs a new Config, because a changed variable has to be seen by the
        // constructor.
        Config config;
        EXPECT_EQ(config.configDir().str(), "/etc/Spindrake");
        EXPECT_EQ(config.configFile().str(), "/etc/Spindrake/config");
    }
    env.set("CONFIGDIR", dir / "conf/");
    {
        Config config;
        // The slash at the end of CONFIGDIR is gone, so the file names joined to it below contain
        // no double slash.
        EXPECT_EQ(config.configDir().str(), dir / "conf");
        EXPECT_EQ(config.configFile().str(), dir / "conf/config");
        EXPECT_EQ(config.accountsFile().str(), dir / "conf/accounts");
        EXPECT_EQ(config.greetingFile().str(), dir / "conf/greeting");
        EXPECT_EQ(config.waitForCDFile().str(), dir / "conf/waitForCD");
    }
    // CONFIGDIR is still set. SpindrakeConfig wins over it, and the directory of the named file
    // becomes the configuration directory for the accounts and default files too.
    env.set("SpindrakeConfig", dir / "other/my.conf");
    {
        Config config;
        EXPECT_EQ(config.configFile().str(), dir / "other/my.conf");
        EXPECT_EQ(config.configDir().str(), dir / "other");
        EXPECT_EQ(config.accountsFile().str(), dir / "other/accounts");
        EXPECT_EQ(config.copyActiveValue("defaultFilesDir"), dir / "other/default_files");
    }
    {
        // A name given to the constructor replaces the file only. The directory still comes from
        // SpindrakeConfig, so it is dir/other although given.conf lies in dir itself.
        Config config(dir / "given.conf");
        EXPECT_EQ(config.configFile().str(), dir / "given.conf");
        EXPECT_EQ(config.configDir().str(), dir / "other");
    }
}

TEST(ConfigItems, AtapiRawDeviceSupportFromKernelVersion) {
    TempDir dir;
    // The files imitate the first line of /proc/version, so the result does not depend on the
    // running kernel. Version 2.6.32 gives support, 6.1.0 does not, and an unreadable version
    // counts as no support instead of an error.
    writeFile(dir / "old", "Linux version 2.6.32-5 (gcc) #1\n");
    writeFile(dir / "new", "Linux version 6.1.0 (gcc) #1\n");
    EXPECT_TRUE(ConfigDefaults::atapiRawDeviceSupport((dir / "old").c_str()));
    EXPECT_FALSE(ConfigDefaults::atapiRawDeviceSupport((dir / "new").c_str()));
    EXPECT_FALSE(ConfigDefaults::atapiRawDeviceSupport((dir / "missing").c_str()));
}

TEST(ConfigItems, EditorValuesCommitAndReset) {
    ConfigRoot root;
    auto config = root.make();
    // The indexes are looked up once and used to the end, which works because no item is added in
    // between.
    int password = config->findItem("password");
    int port = config->findItem("portNo");
    int ssl = config->findItem("SSL");
    config->setEditorValue(password, "secret");
    config->setEditorValue(port, "4000");
    config->setEditorValue(ssl, "off");
    // The editor value can be read at once, before any commit.
    EXPECT_FALSE(config->getEditorBoolean("ssl"));
    config->commitEditorValue(password);
    config->commitEditorValue(port);
    config->commitEditorValue(ssl);
    // After the commit the password does not show up as configured text, unlike the port and the
    // SSL switch below.
    EXPECT_EQ(config->item(password).text(ConfigItem::CONFIGURED), "");
    EXPECT_EQ(config->itemLine(port), "portNo=4000");
    EXPECT_EQ(config->itemLine(ssl), "SSL=off");
    // A commit changes only the configured value; the active one is still the default.
    EXPECT_EQ(config->getActiveInt("portNo"), 12411) << "values come into force only by activateAll";
    config->activateAll();
    EXPECT_EQ(config->getActiveInt("portNo"), 4000);
    config->setEditorValue(port, "5");
    // The reset goes back to the configured 4000, neither keeping the typed 5 nor returning to the
    // default 12411.
    config->resetEditorValue(port);
    EXPECT_EQ(config->item(port).text(ConfigItem::EDITOR), "4000");
    // An item that was never set is written with its default, and Booleans are written as on or
    // off.
    EXPECT_EQ(config->itemLine(config->findItem("anonymousUse")), "anonymousUse=on");
}

TEST(ConfigItems, DeviceIntCreatesMissingSettings) {
    ConfigRoot root;
    auto config = root.make();
    // The device record is filled by hand, so no detection is needed; deviceInt() builds item
    // names from this prefix.
    config->device(0).itemPrefix = "device.TEAC-1";
    // The number item is the one that must exist already: its absence is an error, while any other
    // missing key is created.
    EXPECT_EQ(thrownMessage([&] { config->deviceInt(0, "CD"); }), "device.TEAC-1.no does not exist");
    config->addItem(ConfigItem::newInteger("device.TEAC-1.no", 1));
    config->addItem(ConfigItem::newInteger("device.TEAC-1.CD-R", 16));
    EXPECT_EQ(config->deviceInt(0, "CD-R"), 16);
    EXPECT_FALSE(config->hasItem("device.TEAC-1.DVD"));
    // Reading has a side effect here: the missing item is added with value 0, as the checks before
    // and after show.
    EXPECT_EQ(config->deviceInt(0, "DVD"), 0);
    EXPECT_TRUE(config->hasItem("device.teac-1.dvd"));
    config->setConfiguredValue(config->findItem("device.TEAC-1.no"), "0");
    config->activateAll();
    // The CD-R item itself still holds 16. The number 0 hides it, so callers need not test for a
    // disabled drive first.
    EXPECT_EQ(config->deviceInt(0, "CD-R"), 0) << "a drive numbered 0 reads as 0 everywhere";
}

TEST(ConfigItems, TableRefusesThe201stItem) {
    ConfigRoot root;
    auto config = root.make();
    int n = config->itemCount();
    // With 92 items at the start the first name is device.x.92 and the last ends in kMaxItems - 1,
    // so the table is exactly full and no name occurs twice.
    for (int i = n; i < Config::kMaxItems; ++i)
        config->addItem(ConfigItem::newInteger(("device.x." + std::to_string(i)).c_str(), 0));
    EXPECT_EQ(config->itemCount(), Config::kMaxItems);
    // Only the refused name is looked for, so the rest of the message may change freely.
    std::string message = thrownMessage([&] { config->addItem(ConfigItem::newInteger("device.one.too.many", 0)); });
    EXPECT_NE(message.find("device.one.too.many"), std::string::npos) << message;
    // The refused item leaves no trace: count, lookup and existing values are as before.
    EXPECT_EQ(config->itemCount(), Config::kMaxItems);
    EXPECT_FALSE(config->hasItem("device.one.too.many"));
    EXPECT_EQ(config->getActiveInt("portNo"), 12411);
}

TEST(ToolPath, ItemOfEachTool) {
    ConfigRoot root;
    auto config = root.make();
    // Equal names in both columns mean that the tool has no separate program for simulation.
    struct Case {
        const char* tool;
        const char* normal;
        const char* simulation;
    } cases[] = {
        {"mkisofs", "mkisofsInternalPath", "mkisofsInternalPath"},
        {"readcd", "readcdInternalPath", "readcdInternalPath"},
        {"cdrecord", "cdrecordInternalPath", "cdrecordSimulationPath"},
        {"cdrdao", "cdrdaoInternalPath", "cdrdaoSimulationPath"},
        {"growisofs", "growisofsPath", "growisofsSimulationPath"},
        {"dvd+rw-format", "dvd+rw-formatPath", "dvd+rw-formatSimulationPath"},
        {"dvd+rw-mediainfo", "dvd+rw-mediainfoPath", "dvd+rw-mediainfoPath"},
        {"verify", "verifyPath", "verifySimulationPath"},
        {"mpg123", "mpg123Path", "mpg123Path"},
        {"setScheduler", "setSchedulerPath", "setSchedulerPath"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToolPath::itemName(*config, c.tool), c.normal) << c.tool;
    EXPECT_EQ(ToolPath::programPath(*config, "cdrecord").str(), root.dir / "tools/cdrecord");
    // The switch needs activateAll() to count, because the tool lookup follows the active value.
    config->setConfiguredValue(config->findItem("simulation"), "on");
    config->activateAll();
    for (const Case& c : cases) EXPECT_EQ(ToolPath::itemName(*config, c.tool), c.simulation) << c.tool;
    // The path is returned although no such file was created; the lookup reads the setting and
    // does not check the program.
    EXPECT_EQ(ToolPath::programPath(*config, "cdrecord").str(), root.dir / "bin/cdrecord-dummy");
}

TEST(ToolPath, ErrorsOfTheLookup) {
    ConfigRoot root;
    auto config = root.make();
    // An unknown tool is not refused by the lookup itself. Its name gets the ending Path, and the
    // missing item then raises the error.
    EXPECT_EQ(thrownMessage([&] { ToolPath::programPath(*config, "nosuchtool"); }), "nosuchtoolPath does not exist");
    // With this item the name number resolves to numberPath, which exists but is an integer, so
    // the text accessor refuses it.
    config->addItem(ConfigItem::newInteger("numberPath", 1));
    EXPECT_EQ(thrownMessage([&] { ToolPath::programPath(*config, "number"); }), "invalid item in getActiveValue");
}
