// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "core/UniqueFd.h"
#include "drive/DriveLock.h"
#include "drive/DriveState.h"

// A virtual disc drive: the disc file, which holds the medium's data at its
// block offsets (2,048 bytes a block), and the state file beside it (disc
// path + ".state"). The disc path is the drive's address and raw device.
// open() locks the drive (exclusively for tools that change it) and keeps
// the lock, the state and the disc file descriptor until destruction.
class VirtualDrive {
public:
    static constexpr long kBlock = 2048;

    explicit VirtualDrive(const std::string& discPath);
    ~VirtualDrive();
    VirtualDrive(const VirtualDrive&) = delete;
    VirtualDrive& operator=(const VirtualDrive&) = delete;

    static std::string statePathOf(const std::string& discPath) { return discPath + ".state"; }
    // True when path names the disc file of a virtual drive.
    static bool isVirtual(const std::string& path);
    // Creates the disc file and the state file; neither may exist yet.
    static void create(const std::string& discPath, const DriveState& state);

    // Locks and loads; throws Exception* for a missing or corrupt drive.
    void open(bool exclusive);
    const std::string& path() const { return discPath_; }
    DriveState& state() { return state_; }
    const DriveState& state() const { return state_; }
    // Writes the state file (exclusive lock only).
    void save();

    // Reads count blocks from block on; parts never written read as zeros.
    void read(long block, long count, char* buffer) const;
    // Writes bytes at block; the last block is completed with zeros.
    void write(long block, const char* data, size_t bytes);
    // Cuts the disc file to the given number of blocks.
    void truncate(long blocks);

    // Tray and medium; each saves the state.
    void openTray();
    // A close by the operator (not by the drive's own load command) puts a
    // fresh blank medium of the autoload type in when autoload is on. A
    // written medium taken out that way is kept as a drive of its own, named
    // disc path + ".taken-" + N, so that it can still be read and verified.
    void closeTray(bool byOperator);
    // The simulated operator: with autoload on and the tray open, swap in a
    // fresh blank medium and close the tray. Returns true when it acted.
    bool attendTray();
    // What a tool's opening of the drive does: the operator serves an open
    // tray, and the open closes a tray still open; endNotReady also ends
    // the polls the drive answers "not ready" (the tool waits them out).
    void readyForUse(bool endNotReady);
    void insert(const MediumType* type, long capacity);
    void removeMedium();
    // Counts a fault switch down; true (and saved) when it fired.
    bool consume(int DriveState::*counter);

    // True when both paths name the same disc file.
    static bool sameDisc(const std::string& a, const std::string& b);

private:
    static void writeNewState(const std::string& statePath, const DriveState& state);
    void checkDiscFile() const;
    void keepTakenMedium();

    std::string discPath_;
    std::unique_ptr<DriveLock> lock_;
    DriveState state_;
    UniqueFd discFd_;
};
