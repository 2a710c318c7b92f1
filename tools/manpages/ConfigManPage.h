// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <map>
#include <string>

class Config;
class ConfigItem;

// Writes the manual page of the configuration file, spindrake-config(5),
// from the server's own item table: every item with its type, its range
// (an Integer item) and built-in default, and the meaning given for it in a text of "name<TAB>meaning"
// lines. An item without a meaning, or a meaning of no item, is an error,
// so the page cannot fall behind the table. The page head and the prose
// around the list come from a template with the marker "@ITEMS@".
class ConfigManPage {
public:
    // Parses the meanings ("#" lines and empty lines skipped). Throws
    // std::runtime_error on a line without a tab or a name given twice.
    static std::map<std::string, std::string> parseMeanings(const std::string& text);
    // The page: the template with "@ITEMS@" replaced by the item list.
    // Throws std::runtime_error naming every item without a meaning and
    // every meaning without an item.
    static std::string render(const Config& config, const std::map<std::string, std::string>& meanings,
                              const std::string& pageTemplate);
    // text with the characters roff treats specially escaped, and a
    // leading "." or "'" kept from starting a request.
    static std::string escape(const std::string& text);
    // ", MIN to MAX" for an Integer item, "" for any other.
    static std::string range(const ConfigItem& item);
};
