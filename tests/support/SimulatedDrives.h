#pragma once

#include <string>
#include <vector>

#include "support/Child.h"

// Virtual writers for a test: disc files with their state files, each with
// a blank CD-R and autoload of blank CD-Rs, made with the tree's own
// spindrake-vdrive. simulationLines() gives the configuration lines that
// run the daemon on them with the simulated tools (found in the build's bin
// directory through BINDIR) and the real genisoimage as the image tool.
class SimulatedDrives {
public:
    static std::string binDir() { return std::string(SPINDRAKE_BUILD_DIR) + "/bin"; }

    SimulatedDrives(const std::string& directory, int count, const char* medium = "CD-R") {
        for (int n = 1; n <= count; ++n) {
            std::string disc = directory + "/writer" + std::to_string(n) + ".disc";
            vdrive({"create", disc});
            vdrive({"insert", disc, medium});
            vdrive({"autoload", disc, medium});
            discs_.push_back(disc);
        }
    }

    const std::vector<std::string>& discs() const { return discs_; }

    std::string devicesValue() const {
        std::string value;
        for (const std::string& d : discs_) value += (value.empty() ? "" : ", ") + d + "(" + d + ")";
        return value;
    }

    std::string simulationLines() const {
        return "simulation on\n"
               "devices " + devicesValue() + "\n"
               "mkisofsInternalPath /usr/bin/genisoimage\n"
               "readcdSimulationPath " + binDir() + "/sim-readcd\n";
    }

    std::vector<std::string> environment() const {
        std::string list;
        for (const std::string& d : discs_) list += (list.empty() ? "" : ":") + d;
        return {"BINDIR=" + binDir(), "SPINDRAKE_VDRIVES=" + list};
    }

    static void vdrive(std::vector<std::string> args) {
        args.insert(args.begin(), binDir() + "/spindrake-vdrive");
        Child tool(args);
        tool.readAll();
        tool.wait();
    }

private:
    std::vector<std::string> discs_;
};
