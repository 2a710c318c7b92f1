// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// The value of the item `devices`: "auto" for detection by bus scan, or a
// list of entries "address(rawDevice)" separated by blanks, tabs, line
// ends, ";" or ",". A plain parser over the text.
class DeviceList {
public:
    struct Entry {
        std::string address;
        std::string rawDevice;  // empty when the list ends after the address
    };

    // True when one of the words of the value is "auto" (a device path that
    // merely contains the letters, such as /media/autofs/drive, is no
    // request for detection).
    static bool isAutomatic(const std::string& value);
    static std::vector<Entry> parse(const std::string& value);
};
