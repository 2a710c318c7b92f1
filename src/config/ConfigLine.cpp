// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/ConfigLine.h"

#include <algorithm>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool endsName(char c) {
    return c == ' ' || c == '\t' || c == '=' || c == '\n' || c == '\0';
}

}  // namespace

// "  portNo = 12411 \r\n" gives the name "portNo" and the value "12411".
bool ConfigLine::split(const std::string& text, std::string* name, std::string* value) {
    name->clear();
    value->clear();
    size_t end = text.find('\n');
    if (end == std::string::npos) end = text.size();
    // A file written on another system may end its lines with "\r\n".
    if (end > 0 && text[end - 1] == '\r') --end;
    std::string line = text.substr(0, end);
    // Only the first column counts: " # x" is no comment but the name "#" with the value "x".
    if (!line.empty() && line[0] == '#') return false;

    size_t p = 0;
    while (p < line.size() && isBlank(line[p])) ++p;
    size_t nameStart = p;
    while (p < line.size() && !endsName(line[p])) ++p;
    *name = line.substr(nameStart, p - nameStart);
    while (p < line.size() && (isBlank(line[p]) || line[p] == '=')) ++p;
    size_t valueEnd = line.size();
    while (valueEnd > p && isBlank(line[valueEnd - 1])) --valueEnd;
    *value = line.substr(p, valueEnd - p);
    return !(name->empty() && value->empty());
}

std::vector<std::string> ConfigLine::pieces(const std::string& text) {
    std::vector<std::string> result;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t newline = text.find('\n', pos);
        size_t end = newline == std::string::npos ? text.size() : newline + 1;
        // A line of 1500 characters plus its "\n" gives pieces of 1023 and 478 characters.
        end = std::min(end, pos + kPieceLength);
        std::string piece = text.substr(pos, end - pos);
        // The NUL shortens only the stored text; pos still moves to the end of the whole piece, so
        // the next line is read normally.
        result.push_back(piece.substr(0, piece.find('\0')));
        pos = end;
    }
    return result;
}
