// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/File.h"
#include "support/EnvGuard.h"
#include "support/SimulatedDrives.h"
#include "support/TempDir.h"
#include "support/ThrownMessage.h"

namespace configtest {

using ::thrownMessage;

using ::TempDir;

using ::EnvGuard;

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A configuration in a temporary root: configuration, log, spool and
// projects directories exist; the accounts files name the running user as
// "spindrak", so a reload passes the user check.
class ConfigRoot {
public:
    ConfigRoot() {
        env.unsetAll();
        for (const char* d : {"etc", "log", "spool", "projects", "bin", "tools"}) ::mkdir((dir / d).c_str(), 0700);
        env.set("CONFIGDIR", etc());
        env.set("LOGDIR", dir / "log");
        env.set("SPOOLDIR", dir / "spool");
        env.set("PROJECTSDIR", dir / "projects");
        env.set("BINDIR", dir / "bin");
        env.set("TOOLSDIR", dir / "tools");
        std::string uid = std::to_string(::geteuid()), gid = std::to_string(::getegid());
        writeFile(passwd(), "root:x:0:0:root:/root:/bin/sh\nspindrak:x:" + uid + ":" + gid +
                                ":daemon:/:/bin/false\ntestuser:x:4242:4242::/:/bin/false\n");
        writeFile(groups(), "root:x:0:\nspindrak:x:" + gid + ":\ntestgroup:x:4343:\n");
        Config::setSystemAccountFiles(passwd(), groups());
    }
    ~ConfigRoot() { Config::setSystemAccountFiles("/etc/passwd", "/etc/group"); }
    std::string etc() const { return dir / "etc"; }
    std::string configFile() const { return dir / "etc/config"; }
    std::string rootFile() const { return dir / "etc/config-root"; }
    std::string passwd() const { return dir / "passwd"; }
    std::string groups() const { return dir / "group"; }

    // Two virtual writers and the simulated tools of the build, so that a
    // reload's tool checks and device detection pass; returns the
    // configuration lines that use them. Call before make() or read().
    std::string simulate() {
        ::mkdir((dir / "drives").c_str(), 0700);
        drives_ = std::make_unique<SimulatedDrives>(dir / "drives", 2);
        env.set("BINDIR", SimulatedDrives::binDir());
        return drives_->simulationLines();
    }

    // A configuration of this root with the test accounts files.
    std::unique_ptr<Config> make(const std::string& configFileName = "") const {
        auto config = std::make_unique<Config>(configFileName);
        config->setAccountFiles(passwd(), groups());
        return config;
    }
    // A configuration that has read the given file contents.
    std::unique_ptr<Config> read(const std::string& config, const std::string& root = "") const {
        writeFile(configFile(), config);
        if (!root.empty()) writeFile(rootFile(), root);
        auto c = make();
        c->readFiles();
        return c;
    }

    TempDir dir;
    EnvGuard env;

private:
    std::unique_ptr<SimulatedDrives> drives_;
};

}  // namespace configtest
