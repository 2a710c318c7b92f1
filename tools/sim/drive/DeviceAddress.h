// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// Turns the device named to a tool ("dev=" value or device argument) into
// the disc file of a virtual drive. A path names the disc file itself; a bus
// address "0,T,0" names entry T of the colon-separated list of disc files in
// the environment variable SPINDRAKE_VDRIVES (the drives that a bus scan
// reports).
class DeviceAddress {
public:
    // Throws Exception* for an address that names no drive.
    static std::string resolve(const std::string& device);
    static std::vector<std::string> busDrives();
    static bool isBusAddress(const std::string& device);
};
