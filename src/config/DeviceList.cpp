// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/DeviceList.h"

namespace {

constexpr const char* kBlanks = " \t\r\n";

bool isOneOf(char c, const std::string& set) {
    return set.find(c) != std::string::npos;
}

// Skips the characters of skip from at, then takes the text up to the next
// character of stop; "" when the text is used up.
std::string token(const std::string& text, size_t& at, const std::string& skip, const std::string& stop) {
    while (at < text.size() && isOneOf(text[at], skip)) ++at;
    size_t begin = at;
    while (at < text.size() && !isOneOf(text[at], stop)) ++at;
    std::string word = text.substr(begin, at - begin);
    if (at < text.size()) ++at;  // the character that ended the token
    return word;
}

}  // namespace

bool DeviceList::isAutomatic(const std::string& value) {
    size_t at = 0;
    const std::string separators = std::string(kBlanks) + ";,()";
    while (at < value.size()) {
        if (token(value, at, separators, separators) == "auto") return true;
    }
    return false;
}

std::vector<DeviceList::Entry> DeviceList::parse(const std::string& value) {
    // An address holds commas ("0,1,0"), so a comma only separates entries
    // where an address would begin.
    const std::string addressSkip = std::string(kBlanks) + ";,()";
    const std::string addressStop = std::string(kBlanks) + "();";
    const std::string rawSkip = std::string(kBlanks) + ";()";
    const std::string rawStop = std::string(kBlanks) + ";)";
    std::vector<Entry> entries;
    size_t at = 0;
    for (;;) {
        Entry entry;
        entry.address = token(value, at, addressSkip, addressStop);
        if (entry.address.empty()) break;
        entry.rawDevice = token(value, at, rawSkip, rawStop);
        entries.push_back(entry);
    }
    return entries;
}
