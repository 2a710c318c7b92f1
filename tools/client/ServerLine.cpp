// SPDX-License-Identifier: GPL-2.0-or-later
#include "ServerLine.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/TextMatch.h"

namespace {

// The stage words the server sends, and each in words.
const char* const kStageWords[][2] = {
    {"writer reserved", "writer reserved, looking for a disc in it"},
    {"CD detected", "disc inserted"},
    {"cdrecord started", "writing the disc"},
    {"making image", "making the image"},
    {"image ready", "image made"},
    {"blanking TOC", "blanking the disc first"},
    {"fixating", "closing the disc"},
    {"verifying", "comparing the disc with its source"},
    {"CD was closed", "the disc is closed: it takes no further session"},
    {"growisofs started", "writing the DVD"},
    {"dvd-format started", "formatting the DVD"},
};

// The states writerStatus accepts in front of a percentage. A 199 line with a percentage after
// some other word is reported as unreadable.
const char* const kWorkingStates[] = {"blanking", "creating image", "writing", "fixating", "verifying", "reading"};

// Tests the half-open range from..to; an empty range is false, so callers need no check of their
// own for missing digits. to must not exceed the text's size.
bool allDigits(const std::string& text, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// "W" + digits + " " at the start: the number, and the length of the prefix.
// A server has a few writers: more than four digits are no prefix.
int writerPrefix(const std::string& line, size_t& length) {
    // "W1234 " has its blank at 5, the highest place allowed. On failure length stays untouched,
    // so callers set it to 0 first and can tell "W0 " from no prefix.
    size_t blank = line.find(' ');
    if (line.empty() || line[0] != 'W' || blank == std::string::npos || blank > 5 || !allDigits(line, 1, blank))
        return 0;
    length = blank + 1;
    return std::atoi(line.c_str() + 1);
}

// text begins with tag followed by a blank or the end; the rest in rest.
bool tagged(const std::string& text, const char* tag, std::string& rest) {
    size_t n = std::strlen(tag);
    if (text.compare(0, n, tag) != 0) return false;
    if (text.size() == n) {
        rest.clear();
        return true;
    }
    // Without this test "OKAY" would pass as the tag OK.
    if (text[n] != ' ') return false;
    rest = text.substr(n + 1);
    return true;
}

// The whole of text as a number.
bool number(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Both tests are needed: the first refuses text where no number was found, the second refuses
    // anything after it, as in "45x".
    return end != text.c_str() && *end == '\0';
}

bool integer(const std::string& text, long long& value) {
    // Fifteen digits fit a long long with room to spare, so atoll cannot overflow. Signs and
    // blanks are refused along with the empty text.
    if (!allDigits(text, 0, text.size()) || text.size() > 15) return false;
    value = std::atoll(text.c_str());
    return true;
}

// "hh:mm:ss"
bool isDuration(const std::string& word) {
    // The length is tested first, which keeps the fixed positions in range. Only the shape counts:
    // 99:99:99 passes too.
    return word.size() == 8 && word[2] == ':' && word[5] == ':' && allDigits(word, 0, 2) && allDigits(word, 3, 5) &&
           allDigits(word, 6, 8);
}

}  // namespace

// Peels the line from the left: the carriage return at its end, the writer prefix, then the tag or
// code that sets the kind. A line that fits no kind keeps its text as OTHER, so no line is refused
// here. The helpers below test kind first and then read text, and they rely on the tag being gone
// from it.
ServerLine ServerLine::parse(const std::string& raw, int protocolLevel) {
    ServerLine line;
    std::string rest = raw;
    if (!rest.empty() && rest.back() == '\r') rest.pop_back();
    size_t prefix = 0;
    line.writer = writerPrefix(rest, prefix);
    rest.erase(0, prefix);
    if (tagged(rest, "OK", line.text) || tagged(rest, "ERR", line.text)) {
        line.kind = FINAL;
        // Only OK and ERR get here, so the first letter tells them apart.
        line.ok = rest[0] == 'O';
    } else if (tagged(rest, "INFO", line.text)) {
        line.kind = INFO;
    } else if (tagged(rest, "HINT", line.text)) {
        line.kind = HINT;
    } else if (tagged(rest, "CDRECORD", line.text) || tagged(rest, "MKISOFS", line.text) ||
               tagged(rest, "KVXverify", line.text)) {
        line.kind = TOOL;
        line.tag = rest.substr(0, rest.find(' '));
    } else if (rest.size() >= 3 && allDigits(rest, 0, 3) && (rest.size() == 3 || rest[3] == ' ')) {
        // "901 text" gives code 901 and "text"; a bare "901" gives an empty text.
        line.kind = NUMBERED;
        line.code = std::atoi(rest.substr(0, 3).c_str());
        line.text = rest.size() > 4 ? rest.substr(4) : "";
        size_t inner = 0;
        int index = protocolLevel == 5 ? writerPrefix(line.text, inner) : 0;
        // Tests the prefix length and not the index, because index 0 is a real writer: at level 5
        // "901 W0 text" becomes writer 1 with "text" left.
        if (inner > 0) {
            // level 5 counts the writers from 0
            line.writer = index + 1;
            line.text.erase(0, inner);
        }
    } else {
        line.kind = OTHER;
        line.text = rest;
    }
    return line;
}

bool ServerLine::percentDone(double& percent) const {
    std::string value;
    // percent may be overwritten even when the result is false, so use it only after true.
    return kind == HINT && tagged(text, "percentDone", value) && number(value, percent);
}

bool ServerLine::trackPercent(double& percent) const {
    // "Track 01: 50 of 200" gives 25. The first ": " and the first " of " mark off the two
    // numbers, and both must be plain digits.
    if (kind != HINT || text.compare(0, 6, "Track ") != 0) return false;
    size_t colon = text.find(": ");
    size_t of = text.find(" of ");
    long long written = 0, total = 0;
    if (colon == std::string::npos || of == std::string::npos || of < colon ||
        !integer(text.substr(colon + 2, of - colon - 2), written) || !integer(text.substr(of + 4), total))
        return false;
    // A track of length 0 counts as done, which also avoids a division by zero.
    percent = total == 0 ? 100.0 : static_cast<double>(written) * 100.0 / static_cast<double>(total);
    return true;
}

std::string ServerLine::stageInWords(const std::string& stage) {
    for (const auto& words : kStageWords)
        if (stage == words[0]) return words[1];
    // An unknown stage is shown as the server sent it.
    return stage;
}

std::string ServerLine::hintWord(const std::string& hint) {
    return hint.substr(0, hint.find_first_of(" ="));
}

bool ServerLine::capacity(std::string& words) const {
    if (kind != HINT || text.compare(0, 9, "capacity ") != 0) return false;
    long long kb[3];
    size_t from = 9;
    for (int i = 0; i < 3; ++i) {
        size_t blank = text.find(' ', from);
        // Each field runs to the next blank or to the end of the text. All three must be digits,
        // although the second is not shown; whatever follows the third is ignored.
        if (!integer(text.substr(from, blank == std::string::npos ? std::string::npos : blank - from), kb[i]))
            return false;
        if (i < 2 && blank == std::string::npos) return false;
        from = blank + 1;
    }
    // Adding 512 rounds to the nearest whole: 720000 becomes 720512 / 1024 = 703.
    auto mb = [](long long k) { return std::to_string((k + 512) / 1024); };
    words = "disc: " + mb(kb[0]) + " MB, " + mb(kb[2]) + " MB free";
    return true;
}

bool ServerLine::internal() const {
    return kind == HINT && (text.compare(0, 6, "KByte ") == 0 || text.compare(0, 7, "msinfo ") == 0);
}

bool ServerLine::rank(int& position) const {
    std::string value;
    long long n = 0;
    if (kind != HINT || !tagged(text, "rank", value) || !integer(value, n)) return false;
    position = static_cast<int>(n);
    return true;
}

bool ServerLine::stage() const {
    if (kind != HINT) return false;
    // The whole text must equal a stage word; one with anything added is no stage.
    for (const auto& words : kStageWords)
        if (text == words[0]) return true;
    return false;
}

bool ServerLine::question() const {
    return kind == NUMBERED && (code == 901 || code == 902 || code == 904 || code == 905);
}

// Reads "<number> <description> <state>". For "2 DVD drive writing 45%" the last word is "45%",
// the text before it ends in " writing", and the state starts at offset 10 of "DVD drive writing
// 45%". That leaves "DVD drive" as description, "writing 45%" as state and 45 as percent. status
// is filled only when everything fits.
bool ServerLine::writerStatus(WriterStatus& status) const {
    if (kind != NUMBERED || code != 199) return false;
    size_t blank = text.find(' ');
    long long number = 0;
    if (blank == std::string::npos || !integer(text.substr(0, blank), number)) return false;
    std::string rest = text.substr(blank + 1);
    // the description may hold blanks: the state is found from the end
    size_t at = std::string::npos;
    int percent = -1;
    size_t lastBlank = rest.rfind(' ');
    std::string last = rest.substr(lastBlank == std::string::npos ? 0 : lastBlank + 1);
    if (last == "free" && rest.size() > 4) {
        at = rest.size() - 4;
    } else if (isDuration(last)) {
        // The last " reserved" is taken, so the same word inside the description does no harm; the
        // step forward skips its blank.
        at = rest.rfind(" reserved");
        if (at != std::string::npos) ++at;
    } else if (TextMatch::endsWith(last, "%") && allDigits(last, 0, last.size() - 1)) {
        std::string before = rest.substr(0, rest.size() - last.size() - 1);
        for (const char* word : kWorkingStates)
            if (TextMatch::endsWith(before, (std::string(" ") + word).c_str())) at = before.size() - std::strlen(word);
        percent = std::atoi(last.c_str());
    }
    // The state needs a blank before it and at least one character of description before that.
    if (at == std::string::npos || at < 2 || rest[at - 1] != ' ') return false;
    status.number = static_cast<int>(number);
    status.description = rest.substr(0, at - 1);
    status.state = rest.substr(at);
    status.percent = percent;
    return true;
}
