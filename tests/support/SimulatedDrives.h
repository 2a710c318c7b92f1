// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "support/Child.h"

// Which virtual drives a test gets. Each writer holds a blank medium of its
// type and autoloads more of it; a DVD type makes a DVD writer (which
// writes every medium, double-layer DVD+R included). The reader, when
// asked for, comes first (No. 1, so that a copy job takes it as its
// source); it writes nothing, reads CDs and DVDs and keeps its master: the
// simulated operator puts the same disc back whenever its tray opens.
struct DriveLayout {
    std::vector<std::string> writers{"CD-R", "CD-R"};
    bool reader = false;
};

// Virtual drives for a test: disc files with their state files, made with
// the tree's own spindrake-vdrive. simulationLines() gives the
// configuration lines that run the daemon on them with the simulated tools
// (found in the build's bin directory through BINDIR) and the real
// genisoimage as the image tool.
class SimulatedDrives {
public:
    static std::string binDir() { return std::string(SPINDRAKE_BUILD_DIR) + "/bin"; }
    static bool isDvd(const std::string& medium) { return medium.compare(0, 3, "DVD") == 0; }

    // count CD writers, each with a blank medium and autoload of it.
    SimulatedDrives(const std::string& directory, int count, const char* medium = "CD-R")
        : SimulatedDrives(directory, DriveLayout{std::vector<std::string>(static_cast<size_t>(count), medium), false}) {
    }

    SimulatedDrives(const std::string& directory, const DriveLayout& layout) : directory_(directory) {
        if (layout.reader) {
            reader_ = directory + "/reader.disc";
            vdrive({"create", reader_, "model=VIRTUAL DVD-ROM", "writes=", "cdSpeed=40"});
            vdrive({"autoload", reader_, "keep"});
            all_.push_back({reader_, "SPNDRKVIRTUALDVD-ROM1.00", false});
        }
        for (const std::string& medium : layout.writers) {
            std::string disc = directory + "/writer" + std::to_string(discs_.size() + 1) + ".disc";
            bool dvd = isDvd(medium);
            if (dvd) {
                vdrive({"create", disc, "model=VIRTUAL DVDRW",
                        "writes=CD-R,CD-RW,DVD-R,DVD-RW,DVD+R,DVD+RW,DVD-RAM,DVD+R_DL"});
            } else {
                vdrive({"create", disc});
            }
            vdrive({"insert", disc, medium});
            vdrive({"autoload", disc, medium});
            discs_.push_back(disc);
            all_.push_back({disc, dvd ? "SPNDRKVIRTUALDVDRW1.00" : "SPNDRKVIRTUALRW1.00", dvd});
            numbered_ = numbered_ || dvd;
        }
        numbered_ = numbered_ || layout.reader;
    }

    // The writers, in their order (No. 1, 2, ... after the reader).
    const std::vector<std::string>& discs() const { return discs_; }
    // The reader's disc file; empty without one.
    const std::string& reader() const { return reader_; }

    // Puts a master in the reader: spindrake-vdrive insert arguments, such
    // as {"CD-R", "image=" + iso} or {"from=" + disc}.
    void insertMaster(const std::vector<std::string>& insertArgs) const {
        std::vector<std::string> args{"insert", reader_};
        args.insert(args.end(), insertArgs.begin(), insertArgs.end());
        vdrive(args);
    }

    // An audio CD with the given WAV files as its tracks, burned in a drive
    // of its own (outside the configuration) named name; returns its disc
    // file, ready for insertMaster({"from=" + disc}).
    std::string audioDisc(const std::string& name, const std::vector<std::string>& wavFiles) const {
        std::string disc = directory_ + "/" + name + ".disc";
        vdrive({"create", disc});
        vdrive({"insert", disc, "CD-R"});
        std::vector<std::string> args{binDir() + "/cdrecord-dummy", "dev=" + disc, "gracetime=0", "-audio"};
        args.insert(args.end(), wavFiles.begin(), wavFiles.end());
        run(args);
        return disc;
    }

    std::string devicesValue() const {
        std::string value;
        for (const Drive& d : all_) value += (value.empty() ? "" : ", ") + d.disc + "(" + d.disc + ")";
        return value;
    }

    std::string simulationLines() const {
        return "simulation on\n"
               "devices " +
               devicesValue() + "\n" + numberLines() +
               "mkisofsInternalPath /usr/bin/genisoimage\n"
               "readcdSimulationPath " +
               binDir() +
               "/sim-readcd\n"
               "dvd+rw-mediainfoSimulationPath " +
               binDir() + "/sim-dvd+rw-mediainfo\n";
    }

    std::vector<std::string> environment() const {
        std::string list;
        for (const Drive& d : all_) list += (list.empty() ? "" : ":") + d.disc;
        return {"BINDIR=" + binDir(), "SPINDRAKE_VDRIVES=" + list};
    }

    static void vdrive(std::vector<std::string> args) {
        args.insert(args.begin(), binDir() + "/spindrake-vdrive");
        run(args);
    }

private:
    struct Drive {
        std::string disc;
        std::string identity;  // vendor, model and revision without blanks, as detection names it
        bool dvd;
    };

    static void run(const std::vector<std::string>& args) {
        Child tool(args);
        tool.readAll();
        tool.wait();
    }

    // Detection numbers every drive 1; a layout with a reader or DVD writers
    // numbers them in their order, and lets the DVD writers write
    // double-layer DVD+R, which detection leaves out.
    std::string numberLines() const {
        if (!numbered_) return "";
        std::string lines;
        for (size_t i = 0; i < all_.size(); ++i) {
            int same = 0;
            for (size_t j = 0; j <= i; ++j) same += all_[j].identity == all_[i].identity ? 1 : 0;
            std::string prefix = "device." + all_[i].identity + "-" + std::to_string(same);
            lines += prefix + ".no " + std::to_string(i + 1) + "\n";
            if (all_[i].dvd) lines += prefix + ".DVD+R_DL 2\n";
        }
        return lines;
    }

    std::string directory_;
    std::string reader_;
    std::vector<std::string> discs_;
    std::vector<Drive> all_;
    bool numbered_ = false;
};
