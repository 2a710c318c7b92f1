// SPDX-License-Identifier: GPL-2.0-or-later
#include "ToolDrive.h"

#include "core/Exception.h"
#include "drive/DeviceAddress.h"
#include "drive/Output.h"

std::string ToolDrive::resolve(const std::string& device) {
    std::string path = DeviceAddress::resolve(device);
    if (!VirtualDrive::isVirtual(path)) {
        throw new Exception("No such device or address. Cannot open '%s': there is no virtual drive (%s is missing)",
                            path.c_str(), VirtualDrive::statePathOf(path).c_str());
    }
    return path;
}

std::unique_ptr<VirtualDrive> ToolDrive::open(const std::string& device, bool exclusive) {
    auto drive = std::make_unique<VirtualDrive>(resolve(device));
    drive->open(exclusive);
    // a run that is to hang does so from here on, the drive held
    if (exclusive && drive->consume(&DriveState::stall)) Output::stallAfter(drive->state().stallAfter);
    return drive;
}

std::unique_ptr<VirtualDrive> ToolDrive::openSource(const std::string& device, bool& readFault) {
    std::string path = resolve(device);
    readFault = false;
    auto drive = std::make_unique<VirtualDrive>(path);
    drive->open(false);
    if (!drive->state().trayOpen && drive->state().failRead == 0) return drive;
    // The shared lock goes before the exclusive one is asked for, so that
    // two runs doing this at once do not wait for each other.
    drive.reset();
    {
        VirtualDrive changing(path);
        changing.open(true);
        // Opening a drive closes its tray, as the system does for a disc drive.
        changing.readyForUse(false);
        readFault = changing.consume(&DriveState::failRead);
    }
    drive = std::make_unique<VirtualDrive>(path);
    drive->open(false);
    return drive;
}
