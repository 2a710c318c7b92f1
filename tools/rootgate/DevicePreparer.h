// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class GateSettings;

// "-prepareDevice dev=DEVICE uid=UID": gives the device file of a CD/DVD
// drive to the daemon user (owner UID, read and write for the owner; group
// and the other bits stay). Anything that is not the block device of a
// CD/DVD drive is refused. The path is opened once without opening the
// device itself (O_PATH), and the checks and changes all act on that one
// open file, so a link swapped in between cannot redirect them. A caller
// other than root may only give the device to itself.
class DevicePreparer {
public:
    struct Request {
        std::string device;
        uid_t uid = 0;
    };

    DevicePreparer(const GateSettings& settings, uid_t caller);

    // Reads "dev=" and "uid=", each exactly once and nothing else; throws
    // HelperError (kUsage) otherwise.
    static Request parseArguments(const std::vector<std::string>& args);

    // Returns the line to print; throws HelperError on refusal or failure.
    std::string prepare(const Request& request) const;

private:
    void checkDevice(int fd, const std::string& device) const;

    const GateSettings& settings_;
    uid_t caller_;
};
