// SPDX-License-Identifier: GPL-2.0-or-later
#include "JobProgress.h"

#include <unistd.h>

#include "ClientOptions.h"

namespace {

// A state text without its owner and changing numbers ("writing 45%" and
// "reserved by bob@host 00:09:12" give "writing" and "reserved").
std::string stateWord(const std::string& state) {
    std::string word = state.substr(0, state.find(" by "));
    // Cuts words off the end while they hold a digit: in "writing 45%" the last blank is at 7,
    // "45%" has digits, and "writing" remains. The first word is kept even with digits, as no
    // blank precedes it.
    for (size_t blank = word.rfind(' '); blank != std::string::npos; blank = word.rfind(' ')) {
        if (word.find_first_of("0123456789", blank) == std::string::npos) break;
        word.resize(blank);
    }
    return word;
}

}  // namespace

JobProgress::JobProgress(FILE* out, const ClientOptions& options, const std::string& work, const std::string& kind)
    : out_(out),
      quiet_(options.quiet || options.json),
      toolOutput_(options.toolOutput),
      terminal_(::isatty(::fileno(out)) == 1),
      verbose_(options.verbose),
      json_(options.json),
      report_(kind, options.medium),
      work_(work) {}

void JobProgress::event(JsonLine& json) const {
    if (json_) json.print();
}

void JobProgress::serverLine(const std::string& line) {
    report_.take(line);
    if (verbose_ && !json_) message("server: " + line);
}

void JobProgress::showHeld() {
    std::vector<std::string> held;
    held.swap(held_);
    holding_ = false;
    for (const std::string& text : held)
        if (!text.empty() && !quiet_) message(text);
}

// Releases the held notes when no line has settled them: if no disc was detected, the request to
// insert one is meant and has to be seen.
void JobProgress::idle() {
    if (holding_) showHeld();
}

std::string JobProgress::barLabel(const Bar& bar) const {
    // These stages say only that the work is under way, so the bar carries the name of the work,
    // as it does before the first stage.
    for (const char* start : {"writer reserved", "CD detected", "cdrecord started", "image ready", "growisofs started"})
        if (bar.stage == start) return work_;
    return bar.stage.empty() ? work_ : ServerLine::stageInWords(bar.stage);
}

std::string JobProgress::label(int writer) {
    return writer > 0 ? "W" + std::to_string(writer) + " " : "";
}

void JobProgress::message(const std::string& text) {
    // Wipes the bar first, or the message would be written over it and leave its tail standing.
    // The bar is drawn again below the message, past the time limit in draw().
    if (terminal_ && barShown_) std::fputs("\r\033[K", out_);
    std::fprintf(out_, "%s\n", text.c_str());
    lastMessage_ = text;
    barShown_ = false;
    draw(true);
}

void JobProgress::stage(int writer, const std::string& text) {
    Bar& bar = bars_[writer];
    bar.stage = text;
    // A negative percent hides the bar in barLine() until the new stage reports progress, and
    // lastTenth -1 lets a log show its first value even at 0%.
    bar.percent = -1;
    bar.lastTenth = -1;
    // a terminal is read by people, a log by programs too
    // a disc was found: the request to insert one is moot
    if (text != "writer reserved") {
        held_.clear();
        holding_ = false;
    }
    JsonLine json;
    event(json.add("event", "stage").add("writer", writer).add("stage", text).add("text",
                                                                                ServerLine::stageInWords(text)));
    // the recorder and the DVD tool also blank
    bool blanking = work_ == "blanking" && (text == "cdrecord started" || text == "growisofs started");
    if (!quiet_) message(label(writer) + (blanking ? std::string("blanking the disc") : ServerLine::stageInWords(text)));
}

void JobProgress::percent(int writer, double value) {
    // The limits keep the bar's fill within its width, and a value below 0 would hide the bar.
    if (value < 0) value = 0;
    if (value > 100) value = 100;
    Bar& bar = bars_[writer];
    // One event for each change of the whole percent: 45.2 followed by 45.9 gives one. It has to
    // come before bar.percent is overwritten.
    if (json_ && static_cast<int>(value) != static_cast<int>(bar.percent)) {
        JsonLine json;
        event(json.add("event", "progress").add("writer", writer).add("stage", bar.stage).add("percent", value));
    }
    bar.percent = value;
    if (quiet_) return;
    if (terminal_) {
        draw(false);
        return;
    }
    // A log gets a line only when the tens change: 41 prints, 47 is still in tenth 4 and does not,
    // 50 prints again.
    int tenth = static_cast<int>(value / 10);
    if (tenth == bar.lastTenth) return;
    bar.lastTenth = tenth;
    std::fprintf(out_, "%s%s %d%%\n", label(writer).c_str(), barLabel(bar).c_str(), static_cast<int>(value));
    std::fflush(out_);
}

void JobProgress::rank(int position) {
    if (quiet_) return;
    message("waiting for a writer: " + std::to_string(position) + (position == 1 ? " job" : " jobs") +
            " before this one");
}

void JobProgress::writerStatus(const ServerLine::WriterStatus& status) {
    auto known = writers_.find(status.number);
    // Worked out before the new status is stored, because known points at the entry that is then
    // overwritten. From "writing 45%" to "writing 46%" the word stays the same, so only the bar is
    // redrawn.
    bool changed = known == writers_.end() || stateWord(known->second.state) != stateWord(status.state);
    writers_[status.number] = status;
    if (quiet_) return;
    if (changed)
        message("writer " + std::to_string(status.number) + " (" + status.description +
                "): " + stateWord(status.state));
    else
        draw(false);
}

void JobProgress::note(int writer, const std::string& text) {
    std::string reserved = JobReport::reservationInWords(text);
    if (text == "Medium detected. Reading TOC...") reserved = "a disc is in the writer; reading what it holds";
    std::string line = label(writer) + (reserved.empty() ? text : reserved);
    JsonLine json;
    // Events go out before the holding below, so a program reading them gets each note at once.
    event(json.add("event", "note").add("writer", writer).add("text", line));
    if (text.rfind("Please insert a", 0) == 0) {
        // sent at every reservation, also when the writer holds a disc
        holding_ = true;
        // Replaces what was held, so a repeated request does not pile up. Notes that follow it
        // queue behind it until a disc is detected, a later stage begins, a question comes or
        // idle() is called.
        held_.assign(1, label(writer) + text);
        return;
    }
    if (holding_) {
        if (text.rfind("Medium detected", 0) == 0) {
            // The request was needless, so it is dropped with the notes behind it, and this note
            // goes on to be shown.
            held_.clear();
            holding_ = false;
        } else {
            held_.push_back(text.empty() ? "" : line);
            return;
        }
    }
    // the waiting job repeats its notes every few seconds
    if (quiet_ || line == lastMessage_) return;
    message(line);
}

void JobProgress::question(int writer, int code, const std::string& text, const std::string& action) {
    // Held notes come first, so the request for a disc stands above the question it led to.
    showHeld();
    JsonLine json;
    event(json.add("event", "question").add("writer", writer).add("code", code).add("text", text).add("action",
                                                                                                    action));
    std::string where = writer > 0 ? "writer " + std::to_string(writer) + ": " : "";
    // Printed even when quiet_ is set, since the job may be waiting for an answer.
    message(where + text + (action.empty() ? "" : " - " + action));
}

void JobProgress::toolLine(const std::string& tag, const std::string& text) {
    if (toolOutput_) message(tag + " " + text);
}

std::string JobProgress::barLine() const {
    std::string line;
    int width = bars_.size() > 1 ? 20 : 30;
    for (const auto& entry : bars_) {
        const Bar& bar = entry.second;
        if (bar.percent < 0) continue;
        // At 45% and width 30 this is 13.5, cut to 13 marks; the resize pads with blanks to 30 so
        // the closing bracket stays in place.
        std::string filled(static_cast<size_t>(bar.percent * width / 100), '#');
        filled.resize(static_cast<size_t>(width), ' ');
        char percent[16];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(bar.percent));
        if (!line.empty()) line += "  ";
        line += label(entry.first) + barLabel(bar) + " [" + filled + "] " + percent;
    }
    // Once a stage or percent has made a bar, the writers' states are no longer shown here, even
    // while the bar has no percent yet.
    if (line.empty() && bars_.empty() && !writers_.empty()) {
        // still in the queue: what the writers are doing
        for (const auto& entry : writers_) {
            if (!line.empty()) line += " | ";
            line += std::to_string(entry.first) + ": " + entry.second.state;
        }
    }
    return line;
}

void JobProgress::draw(bool force) {
    if (quiet_ || !terminal_) return;
    auto now = std::chrono::steady_clock::now();
    // An update that comes too soon is skipped, not queued; its value is already stored and
    // appears with the next drawing.
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    std::string line = barLine();
    // An empty line is still drawn over a visible bar, which erases it.
    if (line.empty() && !barShown_) return;
    std::fprintf(out_, "\r%s\033[K", line.c_str());
    std::fflush(out_);
    barShown_ = !line.empty();
}

void JobProgress::finish() {
    // Ends the bar's line, so that whatever is printed next starts on a line of its own.
    if (terminal_ && barShown_) std::fputc('\n', out_);
    barShown_ = false;
    std::fflush(out_);
}
