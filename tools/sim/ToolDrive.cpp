#include "ToolDrive.h"

#include "core/Exception.h"
#include "drive/DeviceAddress.h"

std::unique_ptr<VirtualDrive> ToolDrive::open(const std::string& device, bool exclusive) {
    std::string path = DeviceAddress::resolve(device);
    if (!VirtualDrive::isVirtual(path)) {
        throw new Exception("No such device or address. Cannot open '%s': there is no virtual drive (%s is missing)",
                            path.c_str(), VirtualDrive::statePathOf(path).c_str());
    }
    auto drive = std::make_unique<VirtualDrive>(path);
    drive->open(exclusive);
    return drive;
}

std::unique_ptr<VirtualDrive> ToolDrive::openSource(const std::string& path, bool& readFault) {
    {
        VirtualDrive counting(path);
        counting.open(true);
        // Opening a drive closes its tray, as the system does for a disc drive.
        counting.attendTray();
        if (counting.state().trayOpen) counting.closeTray(false);
        readFault = counting.consume(&DriveState::failRead);
    }
    auto drive = std::make_unique<VirtualDrive>(path);
    drive->open(false);
    return drive;
}
