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

    const MediumType* autoload = nullptr;  // null: off

    int failPowerCalibration = 0;
    int failNoSuchDevice = 0;
    int notReadyPolls = 0;
    int failWriteSense = 0;
    int failReloadDisk = 0;
    bool mayNotFit = false;
    int slowWriteMs = 0;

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
    bool hasMedium() const { return medium != nullptr; }
    bool blank() const { return tracks.empty(); }
    int sessionCount() const;
    long lastSessionStart() const;
    long endOfData() const;
    // Where the next session starts; 0 on a blank medium.
    long nextWritable() const;
    long physicalLimit() const { return capacity + capacity * kOverburnPercent / 100; }
    int maxSpeed() const { return medium != nullptr && medium->dvd ? dvdSpeed : cdSpeed; }

    // A fresh blank medium; capacity 0 takes the type's default.
    void insert(const MediumType* type, long capacity = 0);
    void removeMedium();

private:
    void setTracks(const std::string& value);
    std::string tracksText() const;
};
