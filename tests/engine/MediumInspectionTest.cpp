// SPDX-License-Identifier: GPL-2.0-or-later
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "config/Config.h"
#include "config/ConfigTestSupport.h"
#include "config/DeviceRecord.h"
#include "core/Exception.h"
#include "engine/EngineTestSupport.h"
#include "engine/steps/MediumInspection.h"
#include "engine/commands/ServerPro.h"
#include "engine/writers/WriterTable.h"
#include "support/Child.h"
#include "support/HungToolWatch.h"
#include "support/LogCapture.h"
#include "support/SimulatedDrives.h"

namespace {

using configtest::ConfigRoot;
using enginetest::ServerOnSocketPair;
using enginetest::WriterEntryGuard;

// ---------------------------------------------------------------- the texts

TEST(MediumInspectionText, UserIdOfPreparerText) {
    // The ID ends at the first ", " after the prefix, and a text without one gives no ID. A word
    // with ": " ahead of that point is dropped: "Key: k: alice, more" gives alice, while in "Key:
    // a, b: alice, more" the second colon comes after the end, so a is the ID.
    struct Case {
        const char* text;
        const char* id;
    } cases[] = {
        {"Key: k: alice, more", "alice"},
        {"KEY: k: alice, more", "alice"},  // the word Key in any case
        {"key: word: Bob Smith, written 2024", "Bob Smith"},
        {"Key: key1, Spindrake Pro 0.1.0", "key1"},  // the preparer text of this server's images
        {"Key: k: alice", ""},                       // no ", " after the ID
        {"Key: k: alice,more", ""},
        {"Key: k: , more", ""},  // nothing between
        {"Key: , more", ""},
        {"Key: a, b: alice, more", "a"},  // the first ", " ends the ID
        {"Key:k: alice, more", ""},       // not the "Key: " prefix
        {"Kex: k: alice, more", ""},
        {"GENISOIMAGE ISO 9660", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MediumInspection::userIdOf(c.text), c.id) << c.text;
}

TEST(MediumInspectionText, ParseMultiSession) {
    struct Case {
        const char* line;
        bool parsed;
        int start;
        int next;
    } cases[] = {
        {"0,11575", true, 0, 11575},
        {"11575,23150", true, 11575, 23150},
        {"  20000,100", true, 20000, 100},  // inconsistent, but two numbers: the caller refuses it
        {"cdrecord: Cannot read session offset", false, -7, -7},
        {"12345", false, -7, -7},
        {"12345;678", false, -7, -7},
        {"", false, -7, -7},
        {nullptr, false, -7, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line != nullptr ? c.line : "(null)");
        // No parsed case yields -7, so an output still holding it shows that a refused line leaves
        // both of the caller's numbers untouched.
        int start = -7;
        int next = -7;
        EXPECT_EQ(MediumInspection::parseMultiSession(c.line, start, next), c.parsed);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(next, c.next);
    }
}

// ---------------------------------------------------------------- the operations

std::string bin(const std::string& name) {
    return SimulatedDrives::binDir() + "/" + name;
}

std::string run(const std::vector<std::string>& argv) {
    Child tool(argv);
    // The output is read to its end before the wait, since a tool blocked on a full pipe would
    // never exit. The exit status is dropped; a tool that failed shows up in the expectations that
    // follow.
    std::string out = tool.readAll();
    tool.wait();
    return out;
}

// The value of key in the virtual drive's state.
std::string driveState(const std::string& disc, const std::string& key) {
    std::string show = run({bin("spindrake-vdrive"), "show", disc});
    // The leading newline ties the match to the start of a line, so a key that is the tail of a
    // longer one is not taken for it. The offset then skips newline, key and "=": 6 characters for
    // "tray". On a last line without a newline the length computed below is huge and substr stops
    // at the end of the text.
    size_t at = show.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return show.substr(at, show.find('\n', at) - at);
}

// A process configuration in a temporary root, writer 0 on a virtual drive
// and held by the test's thread, and a connection whose client end receives
// the replies.
class MediumInspectionTest : public ::testing::Test {
protected:
    MediumInspectionTest() : disc_(root_.dir / "writer.disc") {}

    // Loads the configuration (simulated tools unless told otherwise) and
    // opens the connection.
    void start(const std::string& lines = "", bool simulation = true) {
        // The environment and the configuration file have to be in place before Config::load
        // below.
        root_.env.set("BINDIR", SimulatedDrives::binDir());
        std::string config = "logLevel 5\n" + lines;
        // With simulation off, the paths of the regular tools are pointed at the simulated
        // programs, so the other branch of the identification also runs against the virtual drive.
        if (simulation)
            config += "simulation on\n";
        else
            config += "cdrecordInternalPath " + bin("sim-cdrecord") + "\ndvd+rw-mediainfoPath " +
                      bin("sim-dvd+rw-mediainfo") + "\n";
        configtest::writeFile(root_.configFile(), config);
        // What loading prints is captured and thrown away, which keeps it out of the test's own
        // output.
        testing::internal::CaptureStdout();
        Config* loaded = Config::load("");
        testing::internal::GetCapturedStdout();
        DeviceRecord& device = loaded->device(0);
        // Both device names of writer 0 become the state file of the virtual drive. This has to
        // follow the load, which supplies the device record.
        device.address = disc_;
        device.rawDevice = disc_;
        // noDiscSteps() depends on these two lines: the capture at level 5 and the selection of
        // the class whose debug lines it collects.
        log_ = std::make_unique<LogCapture>(5);
        log_->log().setDebugSelection("Server::noDisc()");
        served_.emplace();
        writer_.emplace();
    }

    void vdrive(std::vector<std::string> args) {
        // The state file goes in right after the command word: {"set", "burnfree=no"} becomes set,
        // disc_, burnfree=no. The list must hold at least the command, or the insert position
        // would lie past its end.
        args.insert(args.begin() + 1, disc_);
        SimulatedDrives::vdrive(args);
    }
    // A drive with a medium of type in it, blank.
    void insert(const char* type) {
        vdrive({"create"});
        vdrive({"insert", type});
    }
    // An ISO image with the preparer text given.
    std::string image(const std::string& name, const std::string& preparer) {
        // The name serves for both the content directory and the .iso file, so two images of one
        // test need different names.
        std::string content = root_.dir.mkdir(name + ".d");
        configtest::writeFile(content + "/readme.txt", "hello\n");
        std::string path = root_.dir / (name + ".iso");
        run({"/usr/bin/genisoimage", "-quiet", "-p", preparer, "-o", path, content});
        return path;
    }
    // A drive with an open disc of type whose one session holds the image.
    void insertWritten(const char* type, const std::string& preparer) {
        vdrive({"create"});
        vdrive({"insert", type, "image=" + image("session1", preparer), "closed=no"});
    }

    ServerPro& server() const { return served_->server(); }
    // Each call builds a new object, so a result that one step leaves for the next has to travel
    // through the writer's MediumInfo, not through the inspection itself.
    MediumInspection inspection() { return MediumInspection(server()); }
    MediumInfo& medium() { return writer_->medium(); }
    JobOptions& options() { return server().options(); }
    // Replies are consumed by reading: a call returns what came since the previous one. Some tests
    // therefore call it only to discard the replies of an earlier step.
    std::string received() { return served_->received(); }
    std::string tray() { return driveState(disc_, "tray"); }
    // The class debug lines of the presence check, in order.
    std::vector<std::string> noDiscSteps() {
        std::vector<std::string> steps;
        std::string text = log_->text();
        const std::string head = "Server::noDisc() ";
        // The search runs over the whole log since start(), so a second call returns the steps of
        // earlier checks again, followed by the new ones.
        for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
            size_t from = at + head.size();
            steps.push_back(text.substr(from, text.find('\n', from) - from));
        }
        return steps;
    }

    // The order of these members matters. disc_ is derived from root_.dir and so needs root_ built
    // first; on destruction the writer entry and the connection go before the log capture and the
    // temporary root.
    ConfigRoot root_;
    std::string disc_;
    std::unique_ptr<LogCapture> log_;
    std::optional<ServerOnSocketPair> served_;
    std::optional<WriterEntryGuard> writer_;
};

using Steps = std::vector<std::string>;

TEST_F(MediumInspectionTest, NoDiscOnAnEmptyDriveRetriesOnceThenOpensTheTray) {
    vdrive({"create"});
    start();
    // noDisc answers 1 when no usable disc was found and 0 when there is one. The second argument
    // limits the tries; here a single one ends with step 5.
    EXPECT_EQ(inspection().noDisc(false, 1), 1);
    EXPECT_EQ(noDiscSteps(), (Steps{"1 0", "2", "5"}));
    EXPECT_EQ(tray(), "closed") << "the first try does not eject";

    EXPECT_EQ(inspection().noDisc(true, 2), 1);
    // The first three entries are left from the call above. The two tries of this call add six: a
    // pass like the earlier one, then a pass ending in 3, after which the tray is open.
    EXPECT_EQ(noDiscSteps(), (Steps{"1 0", "2", "5", "1 0", "2", "5", "1 0", "2", "3"}));
    EXPECT_EQ(tray(), "open");
}

TEST_F(MediumInspectionTest, NoDiscWaitsForADriveBecomingReady) {
    insert("CD-R");
    // The drive reports not ready to one poll and then shows its disc. The check must look again
    // rather than give up: "1 0" returns after step 4, the answer is 0 and the tray stays closed.
    vdrive({"set", "notReadyPolls=1"});
    start();
    EXPECT_EQ(inspection().noDisc(true), 0);
    EXPECT_EQ(noDiscSteps(), (Steps{"1 0", "2", "3", "4", "1 0"}));
    EXPECT_EQ(tray(), "closed");

    // Becoming ready on every try: the disc counts as absent after them.
    vdrive({"set", "notReadyPolls=5"});
    EXPECT_EQ(inspection().noDisc(false, 1), 1);
}

TEST_F(MediumInspectionTest, NoDiscAfterAMissingDeviceEjects) {
    insert("CD-R");
    vdrive({"set", "failNoSuchDevice=1"});
    start();
    // No reload on a drive that is not scd0; after the eject the next look
    // finds the tray open.
    EXPECT_EQ(inspection().noDisc(false, 2), 1);
    EXPECT_EQ(tray(), "open");
    // Two tries were allowed but one pass is logged, because the open tray ends the check without
    // another debug line.
    EXPECT_EQ(noDiscSteps(), (Steps{"1 0", "2", "3"}));
}

TEST_F(MediumInspectionTest, EjectAndLoad) {
    insert("CD-R");
    start();
    inspection().eject();
    EXPECT_EQ(tray(), "open");
    inspection().eject();  // shown open: left alone
    EXPECT_EQ(tray(), "open");
    inspection().load();
    EXPECT_EQ(tray(), "closed");

    // The copy source is named by its entry and held by no thread.
    WriterTable::entry(0).ownerThread = 0;
    MediumInspection(server(), 0).ejectReader();
    EXPECT_EQ(tray(), "open");
}

TEST_F(MediumInspectionTest, ReadMultiSession) {
    insertWritten("CD-R", "Key: k: alice, more");
    start();
    inspection().readMultiSession();
    EXPECT_EQ(medium().sessionStart, 0);
    EXPECT_EQ(medium().nextWritable, 11575);
    EXPECT_EQ(received(), "HINT msinfo 0 11575\n");

    // The second disc is read into the same medium record, so nextWritable must fall from 11575 to
    // 0. A value kept from the first disc would describe a session the blank one does not have.
    vdrive({"eject"});
    vdrive({"insert", "CD-R"});
    inspection().readMultiSession();  // a blank disc has no session offset
    EXPECT_EQ(medium().sessionStart, 0);
    EXPECT_EQ(medium().nextWritable, 0);
    EXPECT_EQ(received(), "HINT msinfo 0 0\n");
}

TEST_F(MediumInspectionTest, ReadMultiSessionRefusesAnInvalidOffset) {
    std::string tool = root_.dir / "msinfo";
    // The first line parses as two numbers, but the next writable address 100 lies before the
    // session start 20000, so the step itself has to refuse the pair. It does so before any HINT
    // goes to the client, as the empty reply below shows.
    configtest::writeFile(tool, "#!/bin/sh\necho 20000,100\necho more\n");
    ::chmod(tool.c_str(), 0700);
    insert("CD-R");
    start("cdrecordSimulationPath " + tool + "\n");
    EXPECT_EQ(configtest::thrownMessage([&] { inspection().readMultiSession(); }), "invalid session offset");
    EXPECT_EQ(received(), "");
}

TEST_F(MediumInspectionTest, ReadTOCOfBlankAndWrittenDiscs) {
    insert("CD-R");
    start();
    // The flag starts at 0 so that the 1 expected below can only come from readTOC.
    WriterTable::entry(0).burnFreeCapable = 0;
    inspection().readTOC();
    EXPECT_EQ(medium().blank, 1);
    // A blank disc gives -1 here, whereas readMultiSession stores 0 for it.
    EXPECT_EQ(medium().sessionStart, -1);
    EXPECT_EQ(WriterTable::entry(0).burnFreeCapable, 1);

    // Two sessions, on a drive without burn-free: the last track's start.
    vdrive({"eject"});
    vdrive({"insert", "CD-R", "image=" + image("first", "Key: k: old, x"), "closed=no"});
    std::string second = image("second", "Key: k: alice, more");
    // The second image is laid into the drive's file at sector 11575, which is byte 11575 * 2048 =
    // 23705600. conv=notrunc keeps the rest of the file, and with it the first session.
    run({"/bin/dd", "if=" + second, "of=" + disc_, "bs=2048", "seek=11575", "conv=notrunc", "status=none"});
    // The track list has to match the place chosen above: the second track starts at 11575, and
    // that start is what readTOC must store as sessionStart.
    vdrive({"set", "tracks=1:data:0+175,2:data:11575+175", "burnfree=no"});
    inspection().readTOC();
    EXPECT_EQ(medium().blank, 0);
    EXPECT_EQ(medium().sessionStart, 11575);
    EXPECT_EQ(WriterTable::entry(0).burnFreeCapable, 0);
    // The header is read from the session readTOC found. Reading at sector 0 would give the first
    // image's text, with the ID old in place of alice.
    inspection().readISOHeader();
    EXPECT_EQ(medium().preparerText, "Key: k: alice, more");

    // A DVD's blank state is its identification's.
    medium().typeName = "DVD+RW";
    // The disc in the drive still holds two tracks, so a readTOC that judged a DVD by its tracks
    // would turn this 1 into 0. The session start is still taken from the tracks.
    medium().blank = 1;
    inspection().readTOC();
    EXPECT_EQ(medium().blank, 1);
    EXPECT_EQ(medium().sessionStart, 11575);
}

TEST_F(MediumInspectionTest, ReadATIPFillsTheMediumRecord) {
    insert("CD-RW");
    start();
    inspection().readATIP();
    EXPECT_EQ(medium().erasable, 1);
    EXPECT_EQ(medium().manufacturerIndex, 3);
}

TEST_F(MediumInspectionTest, CDsAreToldApartByTheirATIP) {
    // With simulation on the identification copies the wanted medium into
    // the type; the ATIP decides for CDs.
    insert("CD-R");
    start();
    options().medium = "CD-RW";
    EXPECT_FALSE(inspection().isMediumOK());
    // The refusal comes without the HINT about the TOC, so the type is compared before the table
    // of contents is read and a wrong disc costs no further steps.
    EXPECT_EQ(received(), "901 CD-RW expected, CD-R found -> eject\n");
    EXPECT_EQ(tray(), "open");

    vdrive({"eject"});
    vdrive({"insert", "CD-RW"});
    EXPECT_TRUE(inspection().isMediumOK());
    EXPECT_EQ(medium().typeName, "CD-RW");
    EXPECT_EQ(received(), "HINT Medium detected. Reading TOC...\n");

    options().medium = "CD-R";
    EXPECT_FALSE(inspection().isMediumOK());
    EXPECT_EQ(received(), "901 CD-R expected, CD-RW found -> eject\n");

    vdrive({"eject"});
    vdrive({"insert", "CD-R"});
    // An empty wish accepts either kind of CD, but the type is still determined and stored.
    options().medium = "";
    EXPECT_TRUE(inspection().isMediumOK());
    EXPECT_EQ(medium().typeName, "CD-R");
}

TEST_F(MediumInspectionTest, WriteProtectionChecksTheUserId) {
    insertWritten("CD-RW", "Key: k: alice, more");
    start();
    // The key differs from the disc's ID in case only and still matches. The ID reported to the
    // client keeps the spelling on the disc.
    options().acceptKey = "ALICE";
    EXPECT_TRUE(inspection().isMediumOK());
    EXPECT_EQ(received(),
              "HINT Medium detected. Reading TOC...\n"
              "HINT Medium not empty. Reading user ID...\n"
              "903 alice\n");
    EXPECT_EQ(tray(), "closed");

    // The same disc is now refused. The client and the log learn the ID that was found, but the
    // key it was compared with must not appear in the log.
    options().acceptKey = "bob-secret";
    EXPECT_FALSE(inspection().isMediumOK());
    std::string replies = received();
    EXPECT_NE(replies.find("903 alice\n905 invalid user ID \"alice\" -> eject\n"), std::string::npos) << replies;
    EXPECT_EQ(tray(), "open");
    std::string log = log_->text();
    EXPECT_NE(log.find("user ID \"alice\" != "), std::string::npos) << log;
    EXPECT_EQ(log.find("bob-secret"), std::string::npos) << "the key stays out of the log";
}

TEST_F(MediumInspectionTest, WriteProtectionRulesForBlankAndUnmarkedDiscs) {
    insertWritten("CD-R", "Key: k: alice");  // no ", ": an empty ID
    start();
    EXPECT_TRUE(inspection().isMediumOK()) << "an empty ID matches an empty key";
    // The 903 line is sent for an ID that has text, so an empty one passes without it.
    EXPECT_EQ(received().find("903"), std::string::npos);
    options().acceptKey = "alice";
    EXPECT_FALSE(inspection().isMediumOK());
    EXPECT_NE(received().find("905 invalid user ID \"\" -> eject\n"), std::string::npos);

    vdrive({"eject"});
    // This preparer text has no "Key: " prefix, which differs from a marked disc with an empty ID:
    // the key alice is still set, yet the disc is accepted. It takes rejectWithoutUserID to refuse
    // it, and the reply is then 904 instead of 905.
    vdrive({"insert", "CD-R", "image=" + image("plain", "someone"), "closed=no"});
    EXPECT_TRUE(inspection().isMediumOK());
    received();
    options().rejectWithoutUserID = 1;
    EXPECT_FALSE(inspection().isMediumOK());
    EXPECT_NE(received().find("904 no user ID -> eject\n"), std::string::npos);

    // Both the key and rejectWithoutUserID stay set for the blank disc, so its acceptance shows
    // that neither applies to it. Blank discs are governed by rejectEmptyCD alone, with a reply of
    // their own.
    vdrive({"eject"});
    vdrive({"insert", "CD-R"});
    EXPECT_TRUE(inspection().isMediumOK()) << "a blank disc has no user ID to check";
    received();
    options().rejectEmptyCD = 1;
    EXPECT_FALSE(inspection().isMediumOK());
    EXPECT_EQ(received(), "HINT Medium detected. Reading TOC...\n902 medium is blank -> eject\n");
    EXPECT_EQ(tray(), "open");
}

TEST_F(MediumInspectionTest, WithoutWriteProtectionOnlyEmptyDiscsWhenAsked) {
    insertWritten("CD-R", "Key: k: alice, more");
    start("writeProtection off\n");
    EXPECT_TRUE(inspection().isMediumOK());
    EXPECT_EQ(received(), "");

    // With write protection off this option asks for a blank disc: the written one is refused as
    // not empty although it carries a user ID.
    options().rejectWithoutUserID = 1;  // setWaitForEmptyCD
    EXPECT_FALSE(inspection().isMediumOK());
    EXPECT_EQ(received(), "HINT not empty -> eject\n");
    EXPECT_EQ(tray(), "open");

    vdrive({"eject"});
    vdrive({"insert", "CD-R"});
    EXPECT_TRUE(inspection().isMediumOK());
    EXPECT_EQ(medium().blank, 1);
}

TEST_F(MediumInspectionTest, IdentifyMediumWithTheMediaInfoTool) {
    struct Case {
        const char* inserted;
        const char* typeName;
    } cases[] = {
        {"DVD+RW", "DVD+RW"}, {"DVD+R", "DVD+R"}, {"DVD+R_DL", "DVD+R_DL"}, {"DVD-RAM", "DVD-RAM"},
        {"DVD-RW", "DVD-RW"}, {"DVD-R", "DVD-R"}, {"CD-RW", "CD-R"},  // no DVD: the reset value
    };
    // One drive and one medium record serve all the cases, so each identification has to replace
    // the type before it. The CD at the end of the table proves the reset: without it the record
    // would still say DVD-R.
    vdrive({"create"});
    start("", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inserted);
        vdrive({"eject"});
        vdrive({"insert", c.inserted});
        inspection().identifyMedium();
        EXPECT_EQ(medium().typeName, c.typeName);
        EXPECT_EQ(medium().blank, 1);
    }

    vdrive({"eject"});
    vdrive({"insert", "DVD+R", "image=" + image("dvd", "x"), "closed=no"});
    // No readTOC is involved here: for a DVD, the media info tool alone tells that the disc is
    // written.
    inspection().identifyMedium();
    EXPECT_EQ(medium().blank, 0);

    // The acceptance names what the tool found.
    options().medium = "DVD-R";
    EXPECT_FALSE(inspection().isMediumOK());
    EXPECT_EQ(received(), "901 DVD-R expected, DVD+R found -> eject\n");

    // A CD after a DVD is a CD again, told apart by its ATIP.
    vdrive({"eject"});
    vdrive({"insert", "CD-RW"});
    options().medium = "CD-RW";
    EXPECT_TRUE(inspection().isMediumOK());
    EXPECT_EQ(medium().typeName, "CD-RW");
}

// A recorder or verifier that stops writing and stays alive (the drive's
// stall switch, a verifier that sleeps) is ended at the step's limit, and
// the step fails with the limit's text, wherever in its output it hung.
TEST_F(MediumInspectionTest, EveryStepGivesAHungToolUp) {
    insertWritten("CD-R", "Key: k: alice, more");
    start();
    // Declared outside the loop, the short limits hold until the test ends and so cover the
    // verifier at the bottom as well.
    ToolTimeouts::Override limits(enginetest::shortToolTimeouts());
    struct Case {
        const char* step;
        int linesBefore;  // lines the tool writes before it hangs
        std::function<void(MediumInspection&)> run;
    } cases[] = {
        {"readMultiSession, its first line", 0, [](MediumInspection& i) { i.readMultiSession(); }},
        {"readMultiSession, after its first line", 1, [](MediumInspection& i) { i.readMultiSession(); }},
        {"readTOC", 0, [](MediumInspection& i) { i.readTOC(); }},
        {"readTOC, halfway", 4, [](MediumInspection& i) { i.readTOC(); }},
        {"readATIP", 2, [](MediumInspection& i) { i.readATIP(); }},
        {"noDisc", 0, [](MediumInspection& i) { i.noDisc(false, 1); }},
        {"eject", 0, [](MediumInspection& i) { i.eject(); }},
        {"load", 0, [](MediumInspection& i) { i.load(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The stall is set anew for each case because the drive clears it once a run has hung. The
        // check for "0" at the end of the loop body relies on this: a stall still set would mean
        // that the step failed before its tool reached it.
        vdrive({"set", "stall=1", "stallAfter=" + std::to_string(c.linesBefore)});
        HungToolWatch watch;
        // Built outside the checked call, so that an exception from the constructor cannot pass
        // for the step's timeout.
        MediumInspection step = inspection();
        EXPECT_EQ(configtest::thrownMessage([&] { c.run(step); }), "cdrecord timeout");
        EXPECT_FALSE(watch.fired()) << "the step waited for the hung tool";
        EXPECT_EQ(driveState(disc_, "stall"), "0") << "the run that hung was the step's";
    }

    std::string verifier = root_.dir / "verifier";
    // exec makes the sleep take the shell's place in the same process. Otherwise ending the shell
    // could leave the sleep running, holding the output open for the full 60 seconds.
    configtest::writeFile(verifier, "#!/bin/sh\nexec sleep 60\n");
    ::chmod(verifier.c_str(), 0700);
    // The configuration is already loaded at this point, so the path is changed through its item
    // and then activated instead of being written to the file.
    Config::instance()->setConfiguredValue(Config::instance()->findItem("verifySimulationPath"), verifier.c_str());
    Config::instance()->activateAll();
    HungToolWatch watch;
    EXPECT_EQ(configtest::thrownMessage([&] { inspection().readISOHeader(); }), "KVXverify timeout");
    EXPECT_FALSE(watch.fired()) << "readISOHeader waited for the hung verifier";
}

TEST_F(MediumInspectionTest, NeedsAWriter) {
    vdrive({"create"});
    start();
    // With the owner and the state reset, the test's thread holds no writer. A constructor given
    // only the server depends on such a held entry and throws; the form with an index, used for
    // the copy source above, names its entry instead.
    WriterTable::entry(0).ownerThread = 0;
    WriterTable::entry(0).state = WriterEntry::FREE;
    EXPECT_EQ(configtest::thrownMessage([&] { MediumInspection step(server()); }), "Internal error: Has no writer");
}

}  // namespace
