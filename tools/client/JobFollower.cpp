// SPDX-License-Identifier: GPL-2.0-or-later
#include "JobFollower.h"

namespace {

// The flag that answers a question, for the user's eyes.
std::string flagOf(int code) {
    switch (code) {
    case 901: return "--accept-medium";
    case 902: return "--accept-empty";
    case 904: return "--accept-without-id";
    case 905: return "--key";
    default: return "";
    }
}

}  // namespace

JobFollower::JobFollower(const Answers& answers, JobView& view, int protocolLevel)
    : answers_(answers), view_(view), protocolLevel_(protocolLevel) {}

std::string JobFollower::acceptCommand(int code, const std::string& key) {
    switch (code) {
    case 901: return "setAcceptMedium";
    case 902: return "setAcceptEmptyCD";
    case 904: return "setAcceptWithoutUserID";
    // Without a key there is no command, and ask() then does not count 905 as answered by a flag.
    case 905: return key.empty() ? "" : "setAcceptKey " + key;
    default: return "";
    }
}

bool JobFollower::validKey(const std::string& key) {
    if (key.empty() || key.size() > 32) return false;
    for (unsigned char c : key)
        if (c < 33 || c > 126 || c == '%') return false;
    return true;
}

std::vector<std::string> JobFollower::take(const std::string& text) {
    // Lines after the final reply are dropped before the view sees them.
    if (done_) return {};
    view_.serverLine(text);
    ServerLine line = ServerLine::parse(text, protocolLevel_);
    switch (line.kind) {
    case ServerLine::FINAL:
        // accept() raised acks_ for each accept line it gave back, and an "OK " without text pays
        // one off. With none due, the same line ends the job as a success. A refusal ends the job
        // whatever acks_ holds.
        if (line.ok && line.text.empty() && acks_ > 0) {
            --acks_;
            return {};
        }
        done_ = true;
        succeeded_ = line.ok;
        result_ = line.text;
        // Closes an open question, so that a late decide() gives back no line for a job that has
        // ended.
        asking_ = false;
        return {};
    case ServerLine::HINT: hint(line); return {};
    case ServerLine::NUMBERED: return numbered(line);
    case ServerLine::TOOL: view_.toolLine(line.tag, line.text); return {};
    case ServerLine::INFO:
    case ServerLine::OTHER: view_.note(line.writer, line.text); return {};
    }
    return {};
}

void JobFollower::hint(const ServerLine& line) {
    double percent = 0;
    int position = 0;
    std::string words;
    // The first matching test wins, so the order matters: internal() is asked last and silences
    // only hints that none of the tests before it recognised.
    if (line.percentDone(percent) || line.trackPercent(percent)) {
        view_.percent(line.writer, percent);
    } else if (line.rank(position)) {
        view_.rank(position);
    } else if (line.stage()) {
        // a new stage: a question after it is news again
        lastQuestion_ = Question();
        view_.stage(line.writer, line.text);
    } else if (line.capacity(words)) {
        view_.note(line.writer, words);
    } else if (!line.internal()) {
        view_.note(line.writer, line.text);
    }
}

std::vector<std::string> JobFollower::numbered(const ServerLine& line) {
    ServerLine::WriterStatus status;
    if (line.question()) return ask(line);
    if (line.writerStatus(status)) {
        view_.writerStatus(status);
    } else if (line.code == 903) {
        view_.note(line.writer, "the disc carries the user ID \"" + line.text + "\"");
    } else if (line.code == 101) {
        view_.note(line.writer, line.text);
    } else {
        view_.note(line.writer, std::to_string(line.code) + " " + line.text);
    }
    return {};
}

std::vector<std::string> JobFollower::ask(const ServerLine& line) {
    Question asked{line.writer, line.code, line.text};
    // Compared before lastQuestion_ is cleared below. Clearing it means a question answered by a
    // flag is not remembered: if the server asks it again, it counts as new and is shown.
    bool repeated = asked.writer == lastQuestion_.writer && asked.code == lastQuestion_.code &&
                    asked.text == lastQuestion_.text;
    lastQuestion_ = Question();
    std::string command = acceptCommand(line.code, answers_.key);
    bool byFlag = (line.code == 901 && answers_.acceptMedium) || (line.code == 902 && answers_.acceptEmpty) ||
                  (line.code == 904 && answers_.acceptWithoutId) || (line.code == 905 && !command.empty());
    // a flag answers once: asked again, the answer did not help
    if (byFlag && answered_.insert({line.writer, line.code}).second) {
        view_.question(line.writer, line.code, line.text,
                       line.code == 905 ? "trying the key of --key" : "accepting (" + flagOf(line.code) + ")");
        return accept(line.writer, command);
    }
    if (answers_.cancelOnQuestion) {
        view_.question(line.writer, line.code, line.text, "cancelling the job (--cancel-on-question)");
        return cancel();
    }
    lastQuestion_ = asked;
    // A repeat leaves asking_ as it is: an open question stays open, and a user who chose WAIT is
    // not asked again until the question changes or a new stage begins.
    if (repeated) return {};
    if (answers_.interactive) {
        asking_ = true;
        question_ = asked;
        view_.question(line.writer, line.code, line.text, "");
    } else {
        std::string flag = flagOf(line.code);
        view_.question(
            line.writer, line.code, line.text,
            "waiting for another disc (insert one" + (flag.empty() ? "" : ", or run again with " + flag) + ")");
    }
    return {};
}

std::vector<std::string> JobFollower::accept(int writer, const std::string& command) {
    // Each line given back here must reach the server, since take() will swallow one empty "OK "
    // for it.
    ++acks_;
    asking_ = false;
    // below level 6 the server counts the writers of an address from 0
    int address = protocolLevel_ >= 6 ? writer : writer - 1;
    return {(writer > 0 ? "W" + std::to_string(address) + " " : "") + command};
}

std::vector<std::string> JobFollower::decide(Decision decision, const std::string& key) {
    // question_ keeps its old content after it is answered, so asking_ alone tells whether there
    // is something to decide.
    if (!asking_) return {};
    asking_ = false;
    if (decision == Decision::CANCEL) return cancel();
    if (decision == Decision::WAIT) return {};
    std::string command = acceptCommand(question_.code, key);
    if (command.empty()) return {};
    return accept(question_.writer, command);
}

std::vector<std::string> JobFollower::cancel() {
    // Cancelling does not set done_: the job is over only when take() sees its final reply, so
    // lines must still be fed in after this.
    if (done_ || cancelSent_) return {};
    cancelSent_ = true;
    asking_ = false;
    return {"cancel"};
}
