// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "TrackRequest.h"

// The recorder's command line (cdrecord style: "-flag" and "key=value"
// options mixed with track files). parse() throws Exception* with the text
// the tool prints for an argument it does not understand.
class CdrecordArgs {
public:
    enum class Action {
        Version,
        Help,
        Scanbus,
        BlankHelp,
        Inquiry,
        Capabilities,
        Atip,
        Toc,
        MultiSession,
        Load,
        Blank,
        Write,
        Eject,
        CheckDrive,
        None
    };

    std::string device;
    int verbose = 0;
    int scsiVerbose = 0;
    bool silent = false;
    bool version = false, help = false, scanbus = false, inquiry = false, capabilities = false;
    bool atip = false, toc = false, msinfo = false, load = false, eject = false, checkDrive = false;
    bool dummy = false, multi = false, dao = false, overburn = false, waitInput = false;
    bool text = false, useInfo = false;
    std::string blank;  // empty: no blanking
    int speed = -1;
    int graceTime = -1;
    bool burnfree = false;
    std::vector<TrackRequest> tracks;

    void parse(const std::vector<std::string>& arguments);
    Action action() const;
    static bool isBlankType(const std::string& type);

private:
    bool flag(const std::string& argument);
    bool option(const std::string& argument);
    void driverOptions(const std::string& argument, const std::string& list);
    void addTrack(const std::string& path);

    TrackRequest next_;       // settings for the next track
    bool audioMode_ = false;  // -audio / -data, for the following tracks
    bool audioModeSet_ = false;
};
