// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/DeviceToolText.h"

#include <cstdio>
#include <cstring>

#include "config/DeviceRecord.h"
#include "config/MediumTable.h"
#include "core/TextMatch.h"

// Turns tool output and drive descriptions into addresses, identities, item keys and display texts
// by searching for fixed words and quotes. The medium table drives the capability and media type
// functions, so their results follow its rows. Position 0 of a speeds array belongs to the key
// "no" and the medium rows follow from 1, which the search here relies on. Text that does not fit
// is reported through the return value, not by an exception.
int DeviceToolText::keyIndex(const char* key) {
    for (int i = 0; i < DeviceRecord::kKeys; ++i)
        if (std::strcmp(DeviceRecord::keyName(i), key) == 0) return i;
    return -1;
}

// Only the beginning of the driver word is compared, so "ide-cdrom" counts too, while "ide-scsi"
// does not.
bool DeviceToolText::IdeDrive::isIdeCd() const {
    return media == "cdrom" && TextMatch::beginsWith(driver, "ide-cd");
}

std::string DeviceToolText::IdeDrive::name() const {
    size_t slash = device.rfind('/');
    return slash == std::string::npos ? device : device.substr(slash + 1);
}

bool DeviceToolText::parseIdeLine(const std::string& line, IdeDrive* drive) {
    std::string* words[] = {&drive->device, &drive->media, &drive->driver};
    size_t at = 0;
    for (std::string* word : words) {
        // When a word ends the line, at is npos and this search finds nothing, so a short line
        // returns false with the earlier words already stored in drive.
        size_t begin = line.find_first_not_of(" \t\r\n", at);
        if (begin == std::string::npos) return false;
        at = line.find_first_of(" \t\r\n", begin);
        *word = line.substr(begin, at == std::string::npos ? std::string::npos : at - begin);
    }
    return true;
}

bool DeviceToolText::endsPlainScan(const std::string& line) {
    return TextMatch::beginsWith(line, "devname: ") && TextMatch::contains(line, "ATA");
}

bool DeviceToolText::isDriveLine(const std::string& line) {
    return TextMatch::contains(line, "CD-ROM") || TextMatch::contains(line, "WORM");
}

bool DeviceToolText::scanAddress(const std::string& line, const std::string& prefix, std::string* address) {
    int bus, target, lun;
    if (std::sscanf(line.c_str(), "%d,%d,%d", &bus, &target, &lun) != 3) return false;
    *address = (prefix.empty() ? std::string() : prefix + ":") + std::to_string(bus) + "," + std::to_string(target) +
               "," + std::to_string(lun);
    return true;
}

// For "0,1,0 1) 'HP' 'DVD W' '1.0'" the third further quote closes the second field: identity
// becomes "HPDVDW" and text "HP DVD W", without the revision.
DeviceToolText::Identity DeviceToolText::identity(const std::string& description) {
    Identity result;
    size_t first = description.find('\'');
    if (first == std::string::npos) return result;
    result.valid = true;
    int quotes = 0;
    for (size_t i = first + 1; i < description.size(); ++i) {
        char c = description[i];
        if (c == '\'') {
            if (++quotes == 3) break;
            continue;
        }
        // The cast keeps characters above 127, which would compare as negative where char is
        // signed. Blanks and "=" must go because the identity becomes part of an item name.
        if (static_cast<unsigned char>(c) > ' ' && c != '=') result.identity += c;
        result.text += c;
    }
    return result;
}

std::string DeviceToolText::inquiryText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!TextMatch::beginsWith(line, "Vendor_info") && !TextMatch::beginsWith(line, "Identifikation") &&
            !TextMatch::beginsWith(line, "Revision"))
            continue;
        size_t open = line.find('\'');
        if (open == std::string::npos) continue;
        size_t close = line.find('\'', open + 1);
        std::string piece = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        // Cuts the padding of fixed-width fields, "HP      " to "HP"; a piece of blanks only
        // becomes empty.
        size_t end = piece.find_last_not_of(' ');
        piece.erase(end == std::string::npos ? 0 : end + 1);
        if (!text.empty()) text += ' ';
        text += piece;
    }
    return text;
}

std::vector<DeviceToolText::CapabilityKey> DeviceToolText::capabilityKeys(const std::string& line, bool dvdSupport) {
    std::vector<CapabilityKey> keys;
    for (int i = 0; i < MediumTable::size(); ++i) {
        const MediumTable::Row& medium = MediumTable::row(i);
        // Rows without a capability text never create a key from the report.
        if (medium.capability == nullptr || (medium.isDvd() && !dvdSupport)) continue;
        if (!TextMatch::contains(line, medium.capability)) continue;
        // A report that says what the drive cannot do with DVD+ media creates
        // no DVD+ keys: a bare medium name counts only in a line without it.
        if (!TextMatch::beginsWith(medium.capability, "Does ") && TextMatch::contains(line, "Does not")) continue;
        keys.push_back({medium.configName, medium.detectedSpeed});
    }
    return keys;
}

// The blank after the name keeps /dev/sr1 from matching the entry of /dev/sr10. An empty rawDevice
// would match any blank, so the caller has to rule it out.
bool DeviceToolText::isMounted(const std::string& mounts, const std::string& rawDevice) {
    return mounts.find(rawDevice + " ") != std::string::npos;
}

std::string DeviceToolText::mediaTypes(const int* speeds) {
    std::string list;
    for (int i = 0; i < MediumTable::size(); ++i) {
        const MediumTable::Row& medium = MediumTable::row(i);
        if (medium.writable && speeds[medium.speedColumn()] > 0) list += std::string(medium.name) + ", ";
    }
    // Each name was added with ", " behind it, so the last two characters are cut: "CD-R, CD-RW, "
    // gives "CD-R, CD-RW".
    if (speeds[keyIndex("no")] > 0 && !list.empty()) return list.substr(0, list.size() - 2);
    return "-";
}
