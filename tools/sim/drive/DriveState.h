// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "drive/MediumType.h"
#include "drive/Track.h"

// Everything a virtual drive remembers between tool runs: identity,
// capabilities, tray, the medium with its tracks, autoload and the fault
// switches. It is read from and written to the drive's state file as
// "key=value" lines; every value goes through set(), so the file, the
// drive-control program and the tools share one set of rules.
class DriveState {
public:
    // A CD medium reserves lead-out, lead-in and pre-gap between sessions.
    static constexpr long kSessionGap = 11400;
    // Writing past the capacity (overburning) stops at this many percent more.
    static constexpr long kOverburnPercent = 5;

    std::string vendor = "SPNDRK";
    std::string model = "VIRTUAL RW";
    std::string revision = "1.00";
    std::vector<std::string> writes{"CD-R", "CD-RW", "DVD-R", "DVD-RW", "DVD+R", "DVD+RW", "DVD-RAM"};
    bool readsDVD = true;
    bool burnfree = true;
    int cdSpeed = 48;
    int dvdSpeed = 16;

    bool trayOpen = false;
    const MediumType* medium = nullptr;  // null: no medium
    long capacity = 0;
    bool erasable = false;
    bool closed = false;  // no further session can be added
    bool formatted = false;
    std::vector<Track> tracks;  // empty: blank medium

    const MediumType* autoload = nullptr;  // null: off, or keep
    bool autoloadKeep = false;             // the operator closes the tray on the same medium (a master)

    int failPowerCalibration = 0;
    int failNoSuchDevice = 0;
    int notReadyPolls = 0;
    int failWriteSense = 0;
    int failReloadDisk = 0;
    int failOpen = 0;   // DVD writer: "unable to open64(" at the start
    int failRead = 0;   // as a copy source: a read error halfway
    int quietExit = 0;  // DVD writer: the next write ends with this result and no error line
    int stall = 0;       // the next N tool runs stop writing and stay alive
    int stallAfter = 0;  // ... after this many lines of output
    bool mayNotFit = false;
    int slowWriteMs = 0;
    // The recorder holds its fixation until this file exists (at most
    // kHoldSeconds): a test changes the source while the disc is not yet
    // verified, without racing the job.
    std::string holdFixation;
    static constexpr int kHoldSeconds = 120;

    // Replaces this state by the one described by text; source names the
    // file in error messages. Throws Exception* with the line at fault.
    void parse(const std::string& text, const std::string& source);
    std::string format() const;
    // Sets one key from its text form; throws Exception* for an unknown key
    // or a bad value.
    void set(const std::string& key, const std::string& value);
    // Checks the rules that span several keys; throws Exception*.
    void validate() const;

    bool canWrite(const MediumType* type) const;
    bool autoloadOn() const { return autoload != nullptr || autoloadKeep; }
    // A medium taken out keeps its data and tracks, not the drive's switches.
    void clearSwitches();
    bool hasMedium() const { return medium != nullptr; }
    bool blank() const { return tracks.empty(); }
    int sessionCount() const;
    long lastSessionStart() const;
    long endOfData() const;
    // Where the next session starts; 0 on a blank medium.
    long nextWritable() const;
    long physicalLimit() const { return capacity + capacity * kOverburnPercent / 100; }
    // One growing session rewritten in place: DVD+RW, DVD-RAM and a DVD-RW
    // formatted for restricted overwrite.
    bool overwritable() const;
    // The profile the medium identifier prints after "Mounted Media:".
    const char* profileName() const;
    int maxSpeed() const { return medium != nullptr && medium->dvd ? dvdSpeed : cdSpeed; }

    // A fresh blank medium; capacity 0 takes the type's default.
    void insert(const MediumType* type, long capacity = 0);
    void removeMedium();

private:
    bool isDvdRw() const;
    void setTracks(const std::string& value);
    std::string tracksText() const;
};
