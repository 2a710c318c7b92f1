// SPDX-License-Identifier: GPL-2.0-or-later
#include "drive/DeviceAddress.h"

#include <cstdio>
#include <cstdlib>

#include "core/Exception.h"

std::vector<std::string> DeviceAddress::busDrives() {
    std::vector<std::string> drives;
    const char* list = std::getenv("SPINDRAKE_VDRIVES");
    if (list == nullptr) return drives;
    std::string text(list);
    std::string::size_type from = 0;
    while (from <= text.size()) {
        std::string::size_type at = text.find(':', from);
        std::string item = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        // Empty items take up no target number: in "a::b" target 1 is b.
        if (!item.empty()) drives.push_back(item);
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return drives;
}

bool DeviceAddress::isBusAddress(const std::string& device) {
    int bus, target, lun;
    char end;
    // The extra %c catches trailing text: "0,1,0" converts 3 fields, "0,1,0x" converts 4 and is no
    // bus address.
    return std::sscanf(device.c_str(), "%d,%d,%d%c", &bus, &target, &lun, &end) == 3;
}

std::string DeviceAddress::resolve(const std::string& device) {
    if (device.empty()) throw new Exception("no device given");
    if (isBusAddress(device)) {
        int bus, target, lun;
        std::sscanf(device.c_str(), "%d,%d,%d", &bus, &target, &lun);
        std::vector<std::string> drives = busDrives();
        if (bus != 0 || lun != 0 || target < 0 || target >= static_cast<int>(drives.size())) {
            throw new Exception("No such device or address. No drive at %s", device.c_str());
        }
        return drives[static_cast<size_t>(target)];
    }
    // A disc file with a colon in its name therefore needs a slash too, as in "./a:b".
    if (device.find(':') != std::string::npos && device.find('/') == std::string::npos) {
        throw new Exception("No such device or address. Unsupported transport in %s", device.c_str());
    }
    return device;
}
