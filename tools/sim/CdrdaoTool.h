// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CdrdaoArgs.h"
#include "drive/Output.h"
#include "drive/VirtualDrive.h"

// The simulated copier (cdrdao copy): copies the first session of the CD
// in one virtual drive onto the blank CD in another and closes it. It owns
// both drives for the run; the source is always locked first, and shared.
class CdrdaoTool {
public:
    CdrdaoTool(Output& out, Output& err) : out_(out), err_(err) {}
    int run(const std::vector<std::string>& arguments);

private:
    int copy();
    std::unique_ptr<VirtualDrive> openDrive(const std::string& device);
    std::unique_ptr<VirtualDrive> openSource(const std::string& device);
    void identify(const std::string& device, const DriveState& state) const;
    void checkSource();
    void checkTarget(long blocks);
    void printToc(const std::vector<Track>& tracks) const;
    void copyTracks(const std::vector<Track>& tracks);

    Output& out_;
    Output& err_;
    CdrdaoArgs args_;
    std::unique_ptr<VirtualDrive> source_;
    std::unique_ptr<VirtualDrive> target_;
    bool readFault_ = false;  // the source drive fails halfway
};
