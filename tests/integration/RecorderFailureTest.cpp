// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "integration/BurnSupport.h"

// What the recorder's failures make of a burn: the retries after a power
// calibration error, the restart that closes a disc without room for a
// further session, the classified errors, and a verification that finds a
// changed file.

using namespace burntest;

namespace {

std::vector<std::string> burnOnce(TestDaemon& daemon, const std::vector<std::string>& options,
                                  const std::string& command = "burnSession") {
    Connection c(daemon.port());
    openSession(c);
    put(c, "a.txt", "recorder\n");
    for (const std::string& option : options) c.final(option);
    return job(c, command);
}

}  // namespace

TEST(RecorderFailure, PowerCalibrationErrorsAreRetriedTwice) {
    struct Case {
        const char* failures;
        std::string result;
    } cases[] = {
        {"2", "OK cdrecord success"},
        {"3", "ERR power calibration area error"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.failures);
        TestDaemon daemon("");
        for (const std::string& disc : daemon.discs())
            vdrive({"set", disc, std::string("failPowerCalibration=") + k.failures});
        ASSERT_TRUE(daemon.start()) << daemon.log();
        std::vector<std::string> lines = burnOnce(daemon, {});
        EXPECT_EQ(lines.back(), k.result) << joined(lines);
    }
}

// A multi-session burn onto a disc with less than a further session's
// lead-in and lead-out left is restarted as a closed disc.
TEST(RecorderFailure, NoRoomForAnotherSessionClosesTheDisc) {
    TestDaemon daemon("ejectOnReservation off\n");
    const std::string& writer = daemon.discs()[0];
    vdrive({"autoload", writer, "off"});
    vdrive({"eject", daemon.discs()[1]});
    vdrive({"insert", writer, "CD-R", "capacity=11300"});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::vector<std::string> lines = burnOnce(daemon, {}, "burnSession multi");
    EXPECT_EQ(lines.back(), "OK cdrecord success") << joined(lines);
    EXPECT_TRUE(has(lines, "HINT CD was closed")) << joined(lines);
    EXPECT_EQ(driveState(writer, "closed"), "yes");
    EXPECT_NE(daemon.log().find("retry"), std::string::npos);
}

TEST(RecorderFailure, ClassifiedErrors) {
    struct Case {
        const char* state;
        std::vector<std::string> options;
        std::string result;
    } cases[] = {
        {"mayNotFit=yes", {}, "ERR may not fit"},
        {"failWriteSense=1", {}, "ERR write error"},
        {"failReloadDisk=1", {}, "ERR Hardware error. Try again!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        TestDaemon daemon("");
        for (const std::string& disc : daemon.discs()) vdrive({"set", disc, k.state});
        ASSERT_TRUE(daemon.start()) << daemon.log();
        std::vector<std::string> lines = burnOnce(daemon, k.options);
        EXPECT_EQ(lines.back(), k.result) << joined(lines);
        std::string sessions = TempDir::readFile(daemon.path("log/sessions"));
        std::string result = k.result.substr(4);
        std::replace(result.begin(), result.end(), ' ', '_');
        EXPECT_NE(sessions.find(" S " + result), std::string::npos) << sessions;
    }
}

// A file changed in the spool after it was written differs from the disc.
TEST(RecorderFailure, VerifyFindsAChangedFile) {
    TestDaemon daemon("");
    // the recorder holds its fixation until the file is changed, so the
    // verification always reads the changed file
    std::string changed = daemon.path("source-changed");
    for (const std::string& disc : daemon.discs()) vdrive({"set", disc, "holdFixation=" + changed});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Connection c(daemon.port());
    openSession(c, "verify");
    std::string content(200000, 'v');
    ASSERT_EQ(put(c, "v.bin", content), "OK file stored");
    ASSERT_EQ(c.final("setVerify"), "OK ");
    c.client().send("burnSession\n");
    std::vector<std::string> lines;
    for (;;) {
        lines.push_back(c.client().readLine(kJobLimit));
        if (lines.back() == "HINT fixating" || lines.back()[0] == '<' || lines.back().rfind("OK", 0) == 0 ||
            lines.back().rfind("ERR", 0) == 0)
            break;
    }
    ASSERT_EQ(lines.back(), "HINT fixating") << joined(lines);
    std::string stored = runTool({"/usr/bin/find", daemon.path("spool"), "-name", "v.bin"});
    ASSERT_FALSE(stored.empty());
    stored.erase(stored.find('\n'));
    {
        std::fstream file(stored, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(100000);
        file.write("CHANGED", 7);
    }
    std::ofstream(changed).put('\n');
    std::vector<std::string> rest = c.client().readUntilFinal(kJobLimit);
    EXPECT_EQ(rest.back(), "ERR 1 verify errors") << joined(rest);
}

// Two copies on two writers, one of which fails: the job is not a success,
// whichever of its threads wrote on the failing writer.
TEST(RecorderFailure, ACopyFailingOnOneWriterFailsTheJob) {
    TestDaemon daemon("maxCopies 5\n");
    vdrive({"set", daemon.discs()[1], "failWriteSense=1"});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    std::vector<std::string> lines = burnOnce(daemon, {"setCopies 2"});
    EXPECT_EQ(lines.back(), "ERR write error") << joined(lines);
    EXPECT_EQ(takenDiscs(daemon.discs()[0]).size(), 1u);
}
