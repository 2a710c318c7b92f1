// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <unordered_map>

// One message file of the page translation: lines of an English phrase as
// the page writes it, optional blanks, "=", optional blanks and the
// translation to the end of the line. A backslash right before the line end
// continues the translation on the next line. Other lines are ignored; the
// first entry of a phrase wins.
class MessageFile {
public:
    explicit MessageFile(const std::string& text);

    // The translation of phrase, or null when the file has none.
    const std::string* find(const std::string& phrase) const;
    size_t size() const { return entries_.size(); }

private:
    void addLine(const std::string& line);

    std::unordered_map<std::string, std::string> entries_;
};
