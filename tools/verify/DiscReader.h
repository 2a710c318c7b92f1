// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "core/UniqueFd.h"
#include "drive/VirtualDrive.h"

// Reads 2,048-byte blocks of a disc: the disc file of a virtual drive (held
// under a shared lock), a real drive's device file, or an image file. It
// also knows where the disc's last session starts.
class DiscReader {
public:
    // Throws Exception* "No medium found" when the drive holds no disc, and
    // other Exception*s when the path cannot be read.
    explicit DiscReader(const std::string& path);
    ~DiscReader();
    DiscReader(const DiscReader&) = delete;
    DiscReader& operator=(const DiscReader&) = delete;

    // Reads count blocks; throws Exception* when they are not all there.
    void read(long block, long count, char* buffer) const;
    long lastSessionStart() const { return lastSession_; }
    long blocks() const { return blocks_; }
    const std::string& path() const { return path_; }
    void limitSpeed(int speed) const;

private:
    void openDevice();

    std::string path_;
    std::unique_ptr<VirtualDrive> drive_;
    UniqueFd fd_;
    bool device_ = false;
    long lastSession_ = 0;
    long blocks_ = 0;
};
