// SPDX-License-Identifier: GPL-2.0-or-later
#include <csignal>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "support/Child.h"
#include "support/TempDir.h"
#include "support/TestDaemon.h"

namespace {

// Both paths rely on the compiler joining adjacent string literals, so the two SPINDRAKE_ macros
// must expand to quoted strings.
const std::string kBinDir = SPINDRAKE_BUILD_DIR "/bin";
const std::string kScript = SPINDRAKE_SOURCE_DIR "/scripts/simulation-config";

// A newline at the end of text adds no empty element, while a last line without one is still kept;
// empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// The value of key in the "key=value" lines of text.
std::string valueOf(const std::string& text, const std::string& key) {
    // The "=" is part of the comparison, so a key that merely begins another key does not match.
    // For "medium=CD-R" and the key "medium", 7 characters are compared and substr(7) gives
    // "CD-R". The first matching line wins.
    for (const std::string& line : lines(text))
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    // A missing key and a key with an empty value look the same to the caller.
    return "";
}

// Runs the script; its output and result.
int layOut(const std::string& dir, const std::string& binDir, std::string* output) {
    // The output is stored whatever the exit status, so callers can show it when a run fails or
    // examine the message of a run that is meant to fail.
    Child script({"/bin/bash", kScript, dir, binDir});
    *output = script.readAll();
    return script.wait();
}

// The inquiry text of a virtual drive: vendor, model and revision.
std::string inquiryText(const std::string& disc) {
    Child show({kBinDir + "/spindrake-vdrive", "show", disc});
    std::string state = show.readAll();
    // EXPECT is needed here because the ASSERT macros return without a value and do not compile in
    // a function that returns a string. After a failure the text is still built; with no keys
    // found it is two spaces.
    EXPECT_EQ(show.wait(), 0) << state;
    return valueOf(state, "vendor") + " " + valueOf(state, "model") + " " + valueOf(state, "revision");
}

}  // namespace

TEST(SimulationConfig, AReloadFindsTheTwoVirtualWritersWithoutAConfigurationError) {
    // Order matters: the layout exists once the daemon object is built, its config is edited next,
    // and launch() comes last so that the reload reads the edited text.
    TestDaemon::Options options;
    options.layout = TestDaemon::Simulation;
    options.writeConfig = false;
    options.logToStdout = true;
    TestDaemon daemon(options);
    EXPECT_EQ(daemon.environment(), lines(daemon.read("env"))) << "the environment is printed as written";
    std::string output;
    // The lines are joined again because valueOf() searches a single text.
    for (const std::string& line : daemon.environment()) output += line + "\n";
    // The file names count the reader as drive 1, so writer1 is writer2.disc and writer2 is
    // writer3.disc.
    std::string writer1 = daemon.path("drives/writer2.disc"), writer2 = daemon.path("drives/writer3.disc");
    std::string reader = daemon.path("drives/reader1.disc"), dvdWriter = daemon.path("drives/writer4.disc");
    EXPECT_EQ(valueOf(output, "CONFIGDIR"), daemon.path("etc"));
    // The comparison is exact, so the order of the drives in the list matters too.
    EXPECT_EQ(valueOf(output, "SPINDRAKE_VDRIVES"), reader + ":" + writer1 + ":" + writer2 + ":" + dvdWriter);

    // Verbose enough for the idle line, and a faster second writer: the
    // highest CD-R speed is the maximum speed.
    std::string config = daemon.read("etc/config");
    size_t level = config.find("logLevel 2\n");
    // This has to stop the test: replace() at npos would throw std::out_of_range.
    ASSERT_NE(level, std::string::npos) << config;
    // 11 is the length of "logLevel 2\n", newline included.
    config.replace(level, 11, "logLevel 5\n");
    daemon.write("etc/config",
                 config + "device.SPNDRKVIRTUALRW1.00-2.CD-R 24\nportNo " + std::to_string(daemon.port()) + "\n");

    daemon.launch();
    ASSERT_TRUE(daemon.waitForOutput("waiting for request...")) << daemon.output();
    // The copy is taken after the idle line has appeared, so it already holds the messages of the
    // reload that the checks below look for.
    const std::string log = daemon.output();
    EXPECT_NE(log.find("Config::reload() started"), std::string::npos) << log;
    // An absent message proves something just because the check above shows that the reload ran.
    EXPECT_EQ(log.find(" L1 reload(): "), std::string::npos) << "no configuration error\n" << log;
    // The count includes the reader, which the loop below also expects to be listed as a writer.
    EXPECT_NE(log.find("writers = 4\n"), std::string::npos) << log;
    for (const std::string& disc : {reader, writer1, writer2, dvdWriter}) {
        EXPECT_NE(log.find("writer = [" + disc + "], writerRawDevice = [" + disc + "]\n"), std::string::npos) << log;
        EXPECT_NE(log.find("writer = [" + disc + "], description = [" + inquiryText(disc) + "]\n"), std::string::npos)
            << log;
    }
    // 24 comes from the CD-R speed appended to the config above.
    EXPECT_NE(log.find("maxSpeed = 24\n"), std::string::npos) << log;
    EXPECT_EQ(daemon.stop(), 0);
}

TEST(SimulationConfig, ASecondRunGivesTheSameLayoutAndKeepsTheDrives) {
    TempDir dir("simcfg");
    std::string root = dir / "sim";
    std::string first, second;
    ASSERT_EQ(layOut(root, kBinDir, &first), 0) << first;
    std::string config = TempDir::readFile(root + "/etc/config");
    Child eject({kBinDir + "/spindrake-vdrive", "eject", root + "/drives/writer2.disc"});
    eject.readAll();
    ASSERT_EQ(eject.wait(), 0);
    // Saved after the eject, so that the second run is compared with a drive that has been used,
    // not with one freshly laid out.
    std::string state = TempDir::readFile(root + "/drives/writer2.disc.state");

    ASSERT_EQ(layOut(root, kBinDir, &second), 0) << second;
    EXPECT_EQ(second, first);
    EXPECT_EQ(TempDir::readFile(root + "/etc/config"), config);
    EXPECT_EQ(TempDir::readFile(root + "/drives/writer2.disc.state"), state) << "a drive is kept as it is";
}

TEST(SimulationConfig, MissingProgramsAreNamed) {
    TempDir dir("simcfg");
    std::string empty = dir.mkdir("bin");
    std::string output;
    // EXPECT lets the test go on to the message, which must give the full path of each program.
    EXPECT_EQ(layOut(dir / "sim", empty, &output), 1);
    EXPECT_NE(output.find("missing programs:"), std::string::npos) << output;
    EXPECT_NE(output.find(empty + "/spindrake-vdrive"), std::string::npos) << output;
    EXPECT_NE(output.find(empty + "/KVXverify-dummy"), std::string::npos) << output;
}

// Every client example works on the simulation: MP3 and Ogg decoding,
// images read, a CD-RW to blank in writer No. 3, DVDs only in No. 4; each
// drive file carries its number, and the texts the server sends tell of
// the virtual drives; the web pages have a port of their own. The demo
// names the web pages and what the password is for, and starts its disc
// names afresh on every run.
TEST(SimulationConfig, ServesEveryClientExampleWithDrivesNamedByTheirNumbers) {
    TempDir dir("simcfg");
    std::string root = dir / "sim", output;
    ASSERT_EQ(layOut(root, kBinDir, &output), 0) << output;
    EXPECT_EQ(valueOf(output, "SPINDRAKE_VDRIVES"), root + "/drives/reader1.disc:" + root + "/drives/writer2.disc:" +
                                                        root + "/drives/writer3.disc:" + root + "/drives/writer4.disc");
    std::string config = TempDir::readFile(root + "/etc/config");
    // The leading newline ties each setting to the start of a line, so one that is commented out
    // does not match.
    for (const char* line : {"\nMP3decoding on\n", "\noggDecoding on\n", "\nimportImageSupport on\n", "\nstatusPortNo 12412\n"})
        EXPECT_NE(config.find(line), std::string::npos) << line;
    auto state = [&](const std::string& disc) {
        Child show({kBinDir + "/spindrake-vdrive", "show", root + "/drives/" + disc});
        std::string text = show.readAll();
        EXPECT_EQ(show.wait(), 0) << text;
        return text;
    };
    EXPECT_EQ(valueOf(state("writer2.disc"), "medium"), "CD-R");
    EXPECT_EQ(valueOf(state("writer3.disc"), "medium"), "CD-RW");
    EXPECT_EQ(valueOf(state("writer4.disc"), "medium"), "DVD+RW");
    std::string waitForCD = TempDir::readFile(root + "/etc/waitForCD");
    // Position 0 means the file must begin with this text; the $ names are expected literally, as
    // placeholders not yet filled in.
    EXPECT_EQ(waitForCD.find("The CD-writer No. $writerNo ($writerType) was reserved for $reservedMinutes minutes.\n"
                             "Please insert a CD-R(W) and wait until it is ejected!\n"),
              0u)
        << waitForCD;
    EXPECT_EQ(waitForCD.find("This is the contents of"), std::string::npos) << waitForCD;
    EXPECT_NE(TempDir::readFile(root + "/etc/greeting").find("its drives are virtual"), std::string::npos);

    // The demo script is searched as text and not run, so $webPort and $drives stand here as
    // written in it.
    std::string demo = TempDir::readFile(SPINDRAKE_SOURCE_DIR "/scripts/demo");
    for (const char* text : {"password of the configuration editor", "http://127.0.0.1:$webPort/config/index.html",
                             "rm -f \"$drives\"/*.disc.taken-*"})
        EXPECT_NE(demo.find(text), std::string::npos) << text;
}
