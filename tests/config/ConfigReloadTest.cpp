// SPDX-License-Identifier: GPL-2.0-or-later
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "ConfigTestSupport.h"
#include "config/Config.h"

using configtest::ConfigRoot;
using configtest::writeFile;

TEST(ConfigReload, SucceedsInACompleteRootAndClearsAPendingMark) {
    ConfigRoot root;
    // The lines returned are put into the file below, so the checks of the reload find working
    // tools and drives.
    std::string simulation = root.simulate();
    writeFile(root.dir / "etc/mime.types", "text/plain txt\n");
    auto config = root.read(simulation + "portNo 1234\n");
    config->setError(95, "Reload config pending", "Close all connections to Spindrake!");
    EXPECT_EQ(config->errorState(), 95);
    // The marks are ranked: 90 is below the recorded 95, so neither its state nor its message
    // replaces the earlier one.
    config->setError(90, "lower", "");
    EXPECT_EQ(config->errorMessage(), "Reload config pending");
    // This edit is never committed. The reload has to discard it, which is why the editor text is
    // 1234 again afterwards.
    config->setEditorValue(config->findItem("portNo"), "1");
    config->reload();
    EXPECT_EQ(config->errorState(), 0) << config->errorMessage();
    // A successful reload removes the pending mark of 95 together with its text.
    EXPECT_EQ(config->errorMessage(), "");
    EXPECT_EQ(config->getActiveInt("portNo"), 1234);
    EXPECT_EQ(config->item(config->findItem("portNo")).text(ConfigItem::EDITOR), "1234");
    EXPECT_EQ(config->mimeTypes(), "text/plain txt\n");
}

TEST(ConfigReload, FailureKeepsTheValuesReadAndRecordsMessageAndHint) {
    struct Case {
        std::string config, root, message, hint;
    };
    // The third case names a user through the root file. In the test accounts testuser has id
    // 4242, not that of the running process, while the group keeps its default.
    Case cases[] = {
        {"portNo 4321\nspoolDir /nonexistent/spool\n", "", "spoolDir /nonexistent/spool does not exist", ""},
        {"portNo 4321\nlogDir /nonexistent/log\n", "", "logDir /nonexistent/log does not exist", ""},
        {"portNo 4321\n", "user testuser\n", "Cannot set user \"testuser\" and group \"spindrak\"",
         "Restart Spindrake as root by [/etc/init.d/Spindrake restart]"},
    };
    for (const Case& c : cases) {
        ConfigRoot root;
        auto config = root.read(c.config, c.root);
        // No simulated tools are set up here, so the directory and user checks must report before
        // any tool or drive could.
        config->reload();
        EXPECT_EQ(config->errorState(), 100);
        EXPECT_EQ(config->errorMessage(), c.message);
        EXPECT_EQ(config->errorHint(), c.hint);
        // The port was read before the check failed and stays in force; a failed reload does not
        // fall back to the default 12411.
        EXPECT_EQ(config->getActiveInt("portNo"), 4321);
    }
}

TEST(ConfigReload, AFaultyLineStaysTheRecordedErrorAndAFixedFileClearsIt) {
    ConfigRoot root;
    std::string simulation = root.simulate();
    auto config = root.read("bogus 1\nspoolDir " + root.dir / "nospool" + "\n" + simulation);
    config->reload();
    EXPECT_EQ(config->errorState(), 100);
    // The first fault is the one kept; the missing spool directory does not overwrite it. The
    // message shows the blank of the file as an equals sign.
    EXPECT_EQ(config->errorMessage(), "Error in " + root.configFile() + ": line 1: \"bogus=1\": unknown symbol");
    writeFile(root.configFile(), "spoolDir " + root.dir / "spool" + "\n" + simulation);
    config->reload();
    EXPECT_EQ(config->errorState(), 0) << config->errorMessage();
}

TEST(ConfigReload, RequestWaitsWhileCommandSessionsAreOpen) {
    ConfigRoot root;
    auto config = root.read("portNo 1\n");
    std::function<void()> deferred;
    int afterReloads = 0;
    // The gate keeps the function and returns false, which tells the configuration that the reload
    // cannot run yet.
    config->setReloadGate([&](const std::function<void()>& fn) {
        deferred = fn;
        return false;
    });
    config->setAfterReload([&] { ++afterReloads; });
    writeFile(root.configFile(), "portNo 2\n");
    config->requestReload();
    EXPECT_TRUE(config->reloadPending());
    // The file already says 2, but nothing is read until the gate lets the reload run.
    EXPECT_EQ(config->getActiveInt("portNo"), 1);
    // Calling an empty function would throw, so the test stops here if the gate was never asked.
    ASSERT_TRUE(deferred);
    deferred();  // the last command session closes
    EXPECT_FALSE(config->reloadPending());
    EXPECT_EQ(config->getActiveInt("portNo"), 2);
    EXPECT_EQ(afterReloads, 1);

    // Without a gate the request runs the reload at once, so the counter rises from 1 to 2 and
    // nothing stays pending.
    config->setReloadGate(nullptr);
    config->requestReload();
    EXPECT_EQ(afterReloads, 2);
    EXPECT_FALSE(config->reloadPending());
}

TEST(ConfigConcurrency, WebReadersDuringReads) {
    ConfigRoot root;
    auto config = root.read("portNo 1\n");
    // The prefix is set before the reader starts, so the record is not written while two threads
    // are running.
    config->device(0).itemPrefix = "device.X-1";
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread reader([&] {
        while (!stop) {
            std::string dir = config->copyActiveValue("logDir");
            // The directory changes between two values during the reads. Anything else would be a
            // half-written text.
            EXPECT_TRUE(dir == root.dir / "log" || dir == root.dir / "log2") << dir;
            config->getActiveInt("portNo");
            config->organization();
            config->errorMessage();
            config->hasItem("device.X-1.DVD");
            ++rounds;
        }
    });
    for (int i = 0; i < 30; ++i) {
        // Even rounds write log2 and odd ones log, so the value changes every time. The number
        // item in the last line is needed by deviceInt() below, which throws without it.
        writeFile(root.configFile(), "portNo " + std::to_string(i + 1) + "\nlogDir " + root.dir / (i % 2 ? "log" : "log2") +
                                         "\norganization Org " + std::to_string(i) + "\ndevice.X-1.no 1\n");
        config->readFiles();
        // Each round asks for a new key, so an item is added to the table while the reader is
        // searching it.
        config->deviceInt(0, ("key" + std::to_string(i)).c_str());
    }
    while (rounds < 10) std::this_thread::yield();
    // The wait above makes sure that the reader finished at least ten rounds before it is told to
    // stop.
    stop = true;
    reader.join();
    // The last round has i = 29 and therefore writes port 30.
    EXPECT_EQ(config->getActiveInt("portNo"), 30);
    EXPECT_EQ(config->errorState(), 0) << config->errorMessage();
}
