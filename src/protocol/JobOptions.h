// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The options of the jobs of one connection, set by the set... commands and
// read by the jobs. Flags are 0 or 1. Reset to the defaults when the
// connection starts and whenever a session is opened or created.
struct JobOptions {
    static constexpr size_t kMaxKeyLength = 32;

    int protocolLevel = 0;
    std::string acceptKey;  // allows writing on a protected medium
    std::string bootImage;
    int blankTOC = 0;
    int offline = 0;  // the job goes on without the client
    int closeCD = 0;
    int copies = 1;
    int dao = 0;
    int dvdVideo = 0;
    int format = 0;
    int hfs = 0;
    int hideContents = 0;
    int joliet = 0;
    int laserOff = 0;  // the writing tools run in simulation
    std::string medium;
    int overburn = 0;
    int rejectEmptyCD = 0;
    int rejectWithoutUserID = 0;
    int rockRidge = 0;
    int speed = 0;  // 0: the default speed
    int verify = 0;
    std::string volumeID;
    std::string writeProtectionKey;
    std::string writer;
    std::string projectFrom;
    std::string projectTo;
    std::string projectLabel;
    std::string projectContents;

    void reset() { *this = JobOptions(); }
    // The defaults again, for resetOptions and a new or reopened session:
    // the protocol level is the client's and stays, since the names of its
    // later commands are still escaped by it.
    void resetKeepingLevel() {
        int level = protocolLevel;
        reset();
        protocolLevel = level;
    }
};
