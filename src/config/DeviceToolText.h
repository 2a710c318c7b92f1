// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// Reads the output lines of the tools that device detection runs: the
// recorder tool's bus scan, inquiry and capability report, and the root
// gate's IDE survey; and the identity that a drive's description gives.
// Plain functions over text: nothing here runs a tool or opens a file.
class DeviceToolText {
public:
    // One line of the root gate's IDE survey: device path, media, driver.
    struct IdeDrive {
        std::string device;
        std::string media;
        std::string driver;
        // A CD/DVD drive that is not under SCSI emulation yet.
        bool isIdeCd() const;
        // The last path component of the device ("hdc" of "/dev/hdc").
        std::string name() const;
    };

    // The identity of a drive taken from its description: the text after
    // the first "'" up to the third further "'".
    struct Identity {
        bool valid = false;    // the description holds a "'"
        std::string identity;  // the characters above blank other than "=" and "'"
        std::string text;      // every character except "'"
    };

    // A per-device key that a capability line creates, with its default.
    struct CapabilityKey {
        const char* key;
        int defaultValue;
    };

    // The three blank- or tab-separated words; false when the line has fewer.
    static bool parseIdeLine(const std::string& line, IdeDrive* drive);

    // A line of the plain bus scan beginning "devname: " that contains
    // "ATA": the drives after it belong to the ATAPI transport.
    static bool endsPlainScan(const std::string& line);
    // A line that may describe a drive: it contains "CD-ROM" or "WORM".
    static bool isDriveLine(const std::string& line);
    // The address "b,t,l" at the start of a scan line (blanks before it
    // allowed), with prefix + ":" in front when prefix is not empty; false
    // when the line does not begin with three numbers.
    static bool scanAddress(const std::string& line, const std::string& prefix, std::string* address);

    static Identity identity(const std::string& description);

    // The quoted pieces of the "Vendor_info", "Identifikation" and
    // "Revision" lines, trailing blanks removed, joined by one blank.
    static std::string inquiryText(const std::vector<std::string>& lines);

    // The keys that one line of the capability report creates. DVD keys
    // only with dvdSupport.
    static std::vector<CapabilityKey> capabilityKeys(const std::string& line, bool dvdSupport);

    // True when rawDevice + " " occurs in the mount table's text.
    static bool isMounted(const std::string& mounts, const std::string& rawDevice);

    // Index of a per-device key in a record's speeds (DeviceRecord::keyName);
    // -1 for an unknown key.
    static int keyIndex(const char* key);

    // "CD-R, CD-RW, ..." for the written media (the medium table's names,
    // in its order) whose speeds are above 0, or "-" when there is none or
    // the drive's number is below 1.
    static std::string mediaTypes(const int* speeds);
};
