// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/ToolVersionParser.h"

#include <cctype>
#include <climits>

#include "core/TextMatch.h"

namespace {

// Picks version words and feature flags out of the lines that external tools print. The small
// helpers walk a line by index and stop at its end, so a parser can chain them on short or empty
// lines and then test for an empty word. A parser that returns false leaves the caller's output
// untouched. growisofsVersionText and beforeComma cut text down, majorMinor turns it into numbers,
// and firstMatch tries one of the line parsers on each line until it succeeds.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The cast is needed because std::isspace is undefined for negative values, which a plain char can
// hold for bytes above 127.
bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns text.size() when only white space is left, which is still a valid start for wordAt and
// substr.
size_t skipSpace(const std::string& text, size_t at) {
    while (at < text.size() && isSpace(text[at])) ++at;
    return at;
}

// The word at position at (up to white space); empty when there is none.
std::string wordAt(const std::string& text, size_t at) {
    size_t end = at;
    while (end < text.size() && !isSpace(text[end])) ++end;
    return text.substr(at, end - at);
}

// A decimal number as "%d" reads it: white space, a sign, digits (clamped
// instead of overflowing).
bool readDecimal(const std::string& text, size_t* at, int* value) {
    size_t p = skipSpace(text, *at);
    bool negative = false;
    // A sign counts only when a digit follows directly; on failure the caller's position stays
    // where it was.
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
    if (p >= text.size() || !isDigit(text[p])) return false;
    long long n = 0;
    while (p < text.size() && isDigit(text[p])) {
        // Adding stops once n reaches INT_MAX, so n stays below 2147483647 * 10 and cannot
        // overflow, while the loop still steps over the remaining digits.
        if (n < INT_MAX) n = n * 10 + (text[p] - '0');
        ++p;
    }
    if (n > INT_MAX) n = INT_MAX;
    *value = static_cast<int>(negative ? -n : n);
    *at = p;
    return true;
}

}  // namespace

bool ToolVersionParser::firstTwoWords(const std::string& line, std::string* first, std::string* second) {
    std::string words[2];
    size_t at = 0;
    for (std::string& word : words) {
        while (at < line.size() && isBlank(line[at])) ++at;
        size_t end = at;
        while (end < line.size() && !isBlank(line[end])) ++end;
        // An empty word means the line ended early; returning here keeps both outputs unchanged,
        // even if the first word was found.
        if (end == at) return false;
        word = line.substr(at, end - at);
        at = end;
    }
    *first = words[0];
    *second = words[1];
    return true;
}

// The result points into lines, so it is valid only as long as that vector is unchanged.
const std::string* ToolVersionParser::imageToolLine(const std::vector<std::string>& lines) {
    const std::string* first = nullptr;
    bool afterTrueName = false;
    for (const std::string& line : lines) {
        // Skipped lines leave afterTrueName as it is, so one standing between the announcement and
        // the real name does no harm.
        if (line.find(".mkisofsrc") != std::string::npos) continue;
        if (first == nullptr) {
            first = &line;
            // genisoimage started as "mkisofs" disguises itself in its first
            // line and names itself after "this program is:".
            if (line.find("is not what you see here") == std::string::npos) return first;
        } else if (afterTrueName) {
            return &line;
        }
        afterTrueName = line.find("this program is:") != std::string::npos;
    }
    // Reached with a disguise line that no real name follows, which is then returned itself, or
    // with null when no line qualified.
    return first;
}

bool ToolVersionParser::isDvdVariant(const std::string& name, const std::string& version) {
    return name.find("DVD") != std::string::npos || name.find("dvd") != std::string::npos ||
           version.find("dvd") != std::string::npos;
}

ToolVersionParser::RecorderFeatures ToolVersionParser::recorderFeatures(const std::vector<std::string>& lines) {
    RecorderFeatures features;
    for (const std::string& line : lines) {
        // The else makes a line that holds both texts count for gracetime only.
        if (line.find("gracetime=#") != std::string::npos)
            features.gracetime = true;
        else if (line.find("-tao") != std::string::npos)
            features.tao = true;
    }
    return features;
}

std::string ToolVersionParser::growisofsVersionText(const std::string& line) {
    // 10 is the length of "growisofs ", and 8 below that of "version ". A line ending in "version
    // 7.1," yields "7.1,", comma included.
    if (TextMatch::beginsWith(line, "growisofs ")) return line.substr(10);
    size_t version = line.find("version ");
    if (line.find("growisofs by") != std::string::npos && version != std::string::npos) return line.substr(version + 8);
    return line;
}

// Text after the minor number is ignored, so "7.1," gives 7 and 1. Leading zeros are lost: "2.01"
// gives 2 and 1.
bool ToolVersionParser::majorMinor(const std::string& text, int* major, int* minor) {
    size_t at = 0;
    int a, b;
    if (!readDecimal(text, &at, &a)) return false;
    if (at >= text.size() || text[at] != '.') return false;
    ++at;
    if (!readDecimal(text, &at, &b)) return false;
    *major = a;
    *minor = b;
    return true;
}

std::string ToolVersionParser::beforeComma(const std::string& text) {
    // Without a comma, find returns npos and substr yields the whole text.
    return text.substr(0, text.find(','));
}

bool ToolVersionParser::mpg123Version(const std::string& line, std::string* version) {
    size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    const char* rest = line.c_str() + at;
    if (!TextMatch::beginsWith(rest, "Version") && !TextMatch::beginsWith(rest, "version")) return false;
    at += 7;
    // Both spellings are 7 characters long; the white space demanded after them rejects longer
    // words such as "versions".
    if (at >= line.size() || !isSpace(line[at])) return false;
    std::string word = wordAt(line, skipSpace(line, at));
    while (!word.empty() && (word.back() == ';' || word.back() == ',')) word.pop_back();
    if (word.empty()) return false;
    *version = word;
    return true;
}

// "ogg123 from vorbis-tools 1.4.2" gives "from vorbis-tools 1.4.2", not just the number.
bool ToolVersionParser::ogg123Version(const std::string& line, std::string* version) {
    size_t at = skipSpace(line, 0);
    std::string name = wordAt(line, at);
    if (name.empty()) return false;
    at = skipSpace(line, at + name.size());
    size_t end = line.find(':', at);
    std::string field = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!field.empty() && isSpace(field.back())) field.pop_back();
    if (field.empty()) return false;
    *version = field;
    return true;
}

// In "sox:      SoX v14.4.2" the scan starts after the colon, steps over "SoX" and the "v", and
// returns "14.4.2".
bool ToolVersionParser::soxVersion(const std::string& line, std::string* version) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    size_t at = skipSpace(line, colon + 1);
    if (TextMatch::beginsWith(line.c_str() + at, "SoX") && at + 3 < line.size() && isSpace(line[at + 3]))
        at = skipSpace(line, at + 3);
    if (TextMatch::beginsWith(line.c_str() + at, "Version")) {
        at = skipSpace(line, at + 7);
    } else if (TextMatch::beginsWith(line.c_str() + at, "v") && at + 1 < line.size() && isDigit(line[at + 1])) {
        // The digit required after "v" keeps ordinary words with that initial from passing as
        // versions.
        at += 1;
    } else {
        return false;
    }
    std::string word = wordAt(line, at);
    if (word.empty()) return false;
    *version = word;
    return true;
}

std::string ToolVersionParser::firstMatch(const std::vector<std::string>& lines,
                                          bool (*parser)(const std::string&, std::string*)) {
    std::string version;
    // Order matters with a lenient parser: ogg123Version accepts nearly any line of two words, so
    // the earliest such line wins.
    for (const std::string& line : lines)
        if (parser(line, &version)) return version;
    return "";
}
