// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/pages/MessageFile.h"

MessageFile::MessageFile(const std::string& text) {
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        if (end > pos && text[end - 1] == '\\') {
            line.append(text, pos, end - 1 - pos);
        } else {
            line.append(text, pos, end - pos);
            addLine(line);
            line.clear();
        }
        pos = end + 1;
    }
    if (!line.empty()) addLine(line);
}

void MessageFile::addLine(const std::string& line) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) return;
    size_t phraseEnd = equals;
    while (phraseEnd > 0 && line[phraseEnd - 1] == ' ') --phraseEnd;
    if (phraseEnd == 0) return;
    size_t value = equals + 1;
    while (value < line.size() && line[value] == ' ') ++value;
    entries_.emplace(line.substr(0, phraseEnd), line.substr(value));
}

const std::string* MessageFile::find(const std::string& phrase) const {
    auto it = entries_.find(phrase);
    return it == entries_.end() ? nullptr : &it->second;
}
