// SPDX-License-Identifier: GPL-2.0-or-later
#include "JobReport.h"

#include <algorithm>
#include <cstdlib>

#include "ClientSession.h"
#include "ServerLine.h"

namespace {

// Collects facts from the server's lines one at a time and turns them into a closing sentence or
// JSON members. take() parses a line and sets fields by its kind, handing recorder output to
// recorderLine(). The flags are only ever set, while kilobytes_, capacityKB_ and inserted_ follow
// the latest line that names them. words() and addTo() read the same state through medium() and
// kilobytes(), so they belong after the last line has been taken.
const char kReserved[] = "The CD-writer No. ";
const char kInsert[] = "Please insert a";

// compare() clips the range to the text's length, so a text shorter than start simply does not
// match.
bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// "No. 4 (SPNDRK VIRTUAL DVDRW 1.00) was reserved for 10 minutes." taken
// apart; false for another text.
bool reservation(const std::string& note, JobReport::Writer& writer, std::string& rest) {
    if (!startsWith(note, kReserved)) return false;
    // sizeof counts the array's closing NUL, so the minus 1 lands on the first character after the
    // prefix.
    const char* number = note.c_str() + sizeof kReserved - 1;
    char* end = nullptr;
    long n = std::strtol(number, &end, 10);
    if (end == number || n < 1 || n > 99) return false;
    std::string after = end;
    size_t close = after.find(") ");
    // With " (" in front, the first ") " can begin at index 2 at the earliest, so close - 2 below
    // does not wrap around. writer and rest are filled only after this last check; a false return
    // leaves both as they were.
    if (after.compare(0, 2, " (") != 0 || close == std::string::npos) return false;
    writer.number = static_cast<int>(n);
    writer.description = after.substr(2, close - 2);
    rest = after.substr(close + 2);
    return true;
}

// A count from a server line: at most 15 digits (strtoll saturates, so
// nothing overflows), -1 for none.
long long count(const char* text) {
    char* end = nullptr;
    long long n = std::strtoll(text, &end, 10);
    return end == text || n < 0 || n > 999999999999999LL ? -1 : n;
}

std::string size(long long kilobytes) {
    char text[32];
    // 10239 gives "10239 KB", 10240 gives "10.0 MB".
    if (kilobytes < 10 * 1024)
        std::snprintf(text, sizeof text, "%lld KB", kilobytes);
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(kilobytes) / 1024.0);
    return text;
}

}  // namespace

JobReport::JobReport(const std::string& kind, const std::string& medium) : kind_(kind), medium_(medium) {}

std::string JobReport::reservationInWords(const std::string& note) {
    Writer writer;
    std::string rest;
    if (!reservation(note, writer, rest)) return "";
    const std::string kFor = "was reserved for ";
    // "was reserved for 10 minutes." leaves "10 minutes" once the full stop is dropped. Another
    // wording leaves time empty, and the sentence then goes without its "(for ...)" part.
    std::string time = startsWith(rest, kFor) ? rest.substr(kFor.size()) : "";
    if (!time.empty() && time.back() == '.') time.pop_back();
    return "writer No. " + std::to_string(writer.number) + " (" + writer.description + ") is reserved for this job" +
           (time.empty() ? "" : " (for " + time + ")");
}

void JobReport::take(const std::string& text) {
    ServerLine line = ServerLine::parse(text, ClientSession::kProtocolLevel);
    Writer writer;
    std::string rest;
    if (line.kind == ServerLine::INFO && reservation(line.text, writer, rest)) {
        // The key is the writer prefix of the line, not the number in the note; a later
        // reservation under the same prefix replaces the earlier one.
        writers_[line.writer] = writer;
    } else if (line.kind == ServerLine::INFO && startsWith(line.text, kInsert)) {
        // "Please insert a DVD+RW and wait ..."
        std::string type = line.text.substr(sizeof kInsert - 1);
        // kInsert ends in "a", so for "an" the n is still in front here. After a plain "a" the
        // first character is a blank, which keeps a medium name that starts with n whole.
        if (!type.empty() && type[0] == 'n') type.erase(0, 1);
        size_t start = type.find_first_not_of(' ');
        type = start == std::string::npos ? "" : type.substr(start);
        // " DVD+RW and wait ..." has become "DVD+RW and wait ..." and is cut to "DVD+RW". Without
        // " and " find() gives npos and the whole rest is kept.
        inserted_ = type.substr(0, type.find(" and "));
    } else if (line.kind == ServerLine::HINT) {
        // 6 and 9 in these two lines are the lengths of the prefixes. A count that cannot be read
        // stores -1, which means unknown again.
        if (startsWith(line.text, "KByte ")) kilobytes_ = count(line.text.c_str() + 6);
        if (startsWith(line.text, "capacity ")) capacityKB_ = count(line.text.c_str() + 9);
        if (line.text == "growisofs started" || line.text == "dvd-format started") dvd_ = true;
        if (line.text == "verifying") verifying_ = true;
        if (line.text == "CD was closed") closed_ = true;
    } else if (line.kind == ServerLine::TOOL && line.tag == "KVXverify" && line.text.find("verify OK") == 0) {
        verified_ = true;
    } else if (line.kind == ServerLine::TOOL && line.tag == "CDRECORD") {
        recorderLine(line.writer, line.text);
    }
}

long long JobReport::kilobytes() const {
    // The server's own figure wins over the sums from the recorder's lines. Each writer makes its
    // own copy, so the largest sum is the size of one disc; adding them up would count the data
    // once per writer.
    if (kilobytes_ >= 0) return kilobytes_;
    long long most = -1;
    for (const auto& entry : recorded_) most = std::max(most, entry.second);
    return most;
}

void JobReport::recorderLine(int writer, const std::string& text) {
    // "  Is not erasable" / "  Is erasable" of the ATIP, and the track's
    // "Total bytes read/written: 677888/1048576 (512 sectors)."
    std::string trimmed = text.substr(std::min(text.size(), text.find_first_not_of(' ')));
    if (trimmed == "Is not erasable") cdType_ = "CD-R";
    if (trimmed == "Is erasable") cdType_ = "CD-RW";
    const std::string kTotal = "Total bytes read/written: ";
    size_t total = text.find(kTotal);
    if (total != std::string::npos) {
        // Tracks add up per writer, each rounded up to whole KB: 677888 bytes are exactly 662 KB,
        // 677889 would be 663. count() stops at the slash, so only the first of the two figures is
        // used.
        long long bytes = count(text.c_str() + total + kTotal.size());
        // kept below the largest count, however many lines come
        if (bytes > 0) recorded_[writer] = std::min(recorded_[writer] + (bytes + 1023) / 1024, 999999999999999LL);
    }
}

std::string JobReport::medium() const {
    if (!medium_.empty()) return medium_;
    // The caller's medium comes first, then the type the server asked for, unless that text holds
    // a parenthesis; only then is the medium inferred from the other lines.
    if (!inserted_.empty() && inserted_.find('(') == std::string::npos) return inserted_;
    // more than a CD holds
    if (dvd_ || capacityKB_ > 900 * 1024) return "DVD";
    return cdType_.empty() ? "CD" : cdType_;
}

std::string JobReport::writerWords() const {
    if (writers_.empty()) return "";
    std::string text = writers_.size() > 1 ? " in writers " : " in writer ";
    size_t i = 0;
    for (const auto& entry : writers_) {
        // Three writers read "No. 1 (A), No. 2 (B) and No. 3 (C)": the comma comes at i = 1, the
        // "and" at i = 2.
        if (i > 0) text += i + 1 == writers_.size() ? " and " : ", ";
        text += "No. " + std::to_string(entry.second.number) + " (" + entry.second.description + ")";
        ++i;
    }
    return text;
}

std::string JobReport::words() const {
    std::string disc = writers_.size() > 1 ? "discs" : "a " + medium();
    std::string text;
    if (kind_ == "image") return "";
    if (kind_ == "blank") return "Blanked the " + medium() + writerWords() + ".";
    if (kind_ == "read") return "Read the disc" + writerWords() + " into an image on the server.";
    if (kind_ == "copy")
        text = "Copied the master onto " + disc;
    else
        text = "Wrote " + (kilobytes() >= 0 ? size(kilobytes()) + (writers_.size() > 1 ? " each" : "") + " onto " : std::string("")) + disc;
    text += writerWords() + ".";
    // A verification that began without reporting success adds neither sentence.
    if (verified_)
        text += " Verified: no differences.";
    else if (!verifying_)
        text += " Not verified (--verify compares the disc with its source).";
    if (closed_) text += " The disc is closed.";
    return text;
}

void JobReport::addTo(JsonLine& json) const {
    std::string list;
    for (const auto& entry : writers_)
        list += (list.empty() ? "" : ",") + JsonLine()
                                                .add("number", entry.second.number)
                                                .add("description", entry.second.description)
                                                .text();
    json.add("medium", medium()).raw("writers", "[" + list + "]");
    // An unknown size is left out of the object instead of being written as -1.
    if (kilobytes() >= 0) json.add("kilobytes", kilobytes());
    json.add("verified", verified_);
}
