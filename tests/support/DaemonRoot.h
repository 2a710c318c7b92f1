// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <unistd.h>
#include <vector>

#include "support/SimulatedDrives.h"
#include "support/TempDir.h"

// A temporary root for one daemon under test: configuration, log, spool,
// projects, export and web directories, the virtual drives (two CD writers
// unless a layout says otherwise), and the environment that points the
// daemon at them.
//
// The simulation settings (simulated tools, the writers, the image tool)
// stand in the root configuration file "etc/config-root", so a test writes
// its own settings into "etc/config" freely; it must not repeat those three
// there (a setting of both files is a faulty line of the root file).
class DaemonRoot {
public:
    explicit DaemonRoot(const DriveLayout& layout = DriveLayout())
        : dir_("daemon"), drives_((dir_.mkdir("drives"), dir_ / "drives"), layout) {
        for (const char* d : {"etc", "log", "spool", "projects", "export", "http"}) dir_.mkdir(d);
        dir_.write("etc/config-root", drives_.simulationLines());
    }
    const TempDir& dir() const { return dir_; }
    const SimulatedDrives& drives() const { return drives_; }
    std::string path(const std::string& name) const { return dir_ / name; }
    std::vector<std::string> environment() const {
        std::vector<std::string> env = {"CONFIGDIR=" + path("etc"), "LOGDIR=" + path("log"),
                                        "SPOOLDIR=" + path("spool"), "PROJECTSDIR=" + path("projects"),
                                        "EXPORTDIR=" + path("export"), "HTTPDIR=" + path("http"),
                                        "pidFile=" + path("spindrake.pid"),
                                        // the test's own files stand in for root's where the test is not root
                                        "SPINDRAKE_TEST_ROOT_UID=" + std::to_string(::getuid())};
        for (const std::string& e : drives_.environment()) env.push_back(e);
        return env;
    }

private:
    TempDir dir_;
    SimulatedDrives drives_;
};
