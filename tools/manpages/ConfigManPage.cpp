// SPDX-License-Identifier: GPL-2.0-or-later
#include "ConfigManPage.h"

#include <sstream>
#include <stdexcept>

#include "config/Config.h"
#include "config/ConfigItem.h"

// Merges an item table with a map of meanings into one roff page. parseMeanings splits each line
// at its first tab, so later tabs stay in the meaning, and render walks the table, looks each name
// up and formats the entry with range and escape. Mismatches in either direction are gathered and
// thrown together, so a page is returned only when both sides agree.
std::map<std::string, std::string> ConfigManPage::parseMeanings(const std::string& text) {
    std::map<std::string, std::string> meanings;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            throw std::runtime_error("line " + std::to_string(lineNo) + ": no name and tab");
        std::string name = line.substr(0, tab);
        if (!meanings.emplace(name, line.substr(tab + 1)).second)
            throw std::runtime_error("line " + std::to_string(lineNo) + ": " + name + " given twice");
    }
    return meanings;
}

std::string ConfigManPage::escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A control character that opens an output line would start a request, so the zero-width \&
    // goes first: ".5" becomes "\&.5".
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string ConfigManPage::range(const ConfigItem& item) {
    if (item.type() != ConfigItem::INTEGER) return "";
    return ", " + escape(std::to_string(item.minimum())) + " to " + escape(std::to_string(item.maximum()));
}

std::string ConfigManPage::render(const Config& config, const std::map<std::string, std::string>& meanings,
                                  const std::string& pageTemplate) {
    std::string items;
    std::string faults;
    std::map<std::string, bool> used;
    for (int i = 0; i < config.itemCount(); ++i) {
        const ConfigItem& item = config.item(i);
        std::string name = item.name().str();
        auto meaning = meanings.find(name);
        if (meaning == meanings.end()) {
            faults += " " + name + " (no meaning)";
            continue;
        }
        // Marks the meaning as matched; the loop after this one reports those left unmarked.
        used[name] = true;
        std::string value = item.lineText(ConfigItem::DEFAULT);
        // .BR switches between bold and roman with each argument, so the quotes hold type, range
        // and default together as one roman argument after the bold name.
        items += ".TP\n.BR " + escape(name) + " \" " + item.typeName() + range(item) +
                 ", default: " + (value.empty() ? "empty" : escape(value)) + "\"\n" + escape(meaning->second) + "\n";
    }
    for (const auto& m : meanings)
        if (!used.count(m.first)) faults += " " + m.first + " (no such item)";
    if (!faults.empty()) throw std::runtime_error("configuration items and meanings differ:" + faults);
    size_t marker = pageTemplate.find("@ITEMS@\n");
    if (marker == std::string::npos) throw std::runtime_error("the template has no line @ITEMS@");
    // The marker with its newline is 8 characters long; both go, since each item already ends in a
    // newline.
    return pageTemplate.substr(0, marker) + items + pageTemplate.substr(marker + 8);
}
