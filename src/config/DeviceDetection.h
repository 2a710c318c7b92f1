// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "config/DeviceToolText.h"
#include "config/ToolRun.h"

class Config;

// Builds the configuration's list of disc drives at every reload: the IDE
// survey through the root gate, the recorder tool's bus scans (plain and
// ATAPI) or the explicit `devices` list, the identity and item prefix of
// each drive, its per-device items and capabilities, the order by the
// drives' numbers, the inquiry texts, and the preparation of the raw
// devices through the root gate.
//
// The object works on a Config it does not own; the device records live
// there and change only under its lock, which is never held while a tool
// runs or a line is logged. Failures are thrown as Exception* with message
// and hint; the reload records them as the configuration error.
class DeviceDetection {
public:
    // The system files detection reads, replaceable for tests.
    struct SystemFiles {
        std::string mounts = "/proc/mounts";
        std::string procIde = "/proc/ide";  // procIde + "/hd" + x + "/media"
        std::string devDir = "/dev";        // devDir + "/scd" + n, "/sr" + n, "/hd" + x
    };

    explicit DeviceDetection(Config& config);
    DeviceDetection(Config& config, SystemFiles files);

    // Detection, the inquiry of every device found, and the preparation of
    // the devices: the device part of a reload.
    void run();

    // Rebuilds the device records, maxSpeed and cdReaderPresent.
    void detectDevices();
    // The recorder tool's inquiry text of the drive at address. Throws
    // "Error running cdrecord dev=" + address + " -inq".
    std::string inquiry(const std::string& address);
    // Replaces each device's description by its non-empty inquiry text.
    void inquireDevices();
    // Hands every raw device to the root gate and checks that it can be
    // read and written; nothing in simulation mode.
    void prepareDevices();

private:
    ToolRun runRecorder(std::initializer_list<const char*> arguments);
    ToolRun runRootGate(std::initializer_list<const char*> arguments);

    void reset();
    // The IDE survey: the ide-cd drives listed, and their
    // "name=ide-scsi" kernel parameters joined by blanks.
    std::vector<DeviceToolText::IdeDrive> ideSurvey(std::string* kernelHint);
    // Runs a bus scan and adds the drives it lists; the tool's result.
    int scan(const std::string& prefix);
    void giveAtapiDevicePaths(int firstAtapiRecord);
    void readExplicitList(const std::string& devices);
    // Adds a drive; false when it is not added (no identity, second view of
    // a drive, table full).
    bool addDevice(const std::string& address, const std::string& rawDevice, const std::string& description);
    // The item prefix for identity; empty when the drive at address is a
    // second view of one already found.
    std::string itemPrefix(const std::string& identity, const std::string& address);
    bool isMounted(const std::string& rawDevice);
    void createCapabilityItems(const std::string& prefix, const std::string& address, bool mounted);
    void fillRecord(const std::string& address, const std::string& prefix, const std::string& rawDevice,
                    const std::string& text, bool mounted);
    void sortByNumber();
    int sortNumber(int index);
    void finish(bool scanFailed, const std::string& kernelHint);

    // rawDevice of the n-th drive of a plain scan: devDir/scd<n> or devDir/sr<n>.
    std::string scsiRawDevice(int n) const;
    // rawDevice of the n-th drive of the ATAPI scan: the n-th IDE CD drive.
    std::string ideRawDevice(int n) const;

    Config& config_;
    SystemFiles files_;
};
