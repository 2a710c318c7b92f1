// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "JobView.h"

// Follows one disc job (burnSession, blank, readImage, createImage) from
// the server's lines: shows progress through the JobView, answers the
// medium questions 901-905 by the user's flags or leaves them to the
// terminal, and recognises the job's final reply. Gives back the lines to
// send instead of sending them, so it works on text alone.
//
// An accept line the server's waiting job takes is answered with an "OK "
// of empty text; that is told apart from the job's final reply, which
// always has a text.
class JobFollower {
public:
    struct Answers {
        bool acceptEmpty = false;       // 902: setAcceptEmptyCD
        bool acceptWithoutId = false;   // 904: setAcceptWithoutUserID
        bool acceptMedium = false;      // 901: setAcceptMedium
        std::string key;                // 905: setAcceptKey <key>
        bool cancelOnQuestion = false;  // cancel instead of asking or waiting
        bool interactive = false;       // a terminal may be asked
    };

    enum class Decision { ACCEPT, CANCEL, WAIT };

    struct Question {
        int writer = 0;
        int code = 0;
        std::string text;
    };

    JobFollower(const Answers& answers, JobView& view, int protocolLevel);

    // One line of the server; the lines to send back.
    std::vector<std::string> take(const std::string& line);
    // The terminal user's answer to the open question; key for 905.
    std::vector<std::string> decide(Decision decision, const std::string& key = "");
    // Cancel the job (Ctrl-C); sent once.
    std::vector<std::string> cancel();

    // A question waits for the terminal user.
    bool asking() const { return asking_; }
    const Question& question() const { return question_; }
    bool done() const { return done_; }
    bool succeeded() const { return done_ && succeeded_; }
    // The text of the final reply.
    const std::string& result() const { return result_; }

    // The accept command that answers a question, "" when there is none.
    static std::string acceptCommand(int code, const std::string& key);
    // A key travels as one word that the server's waiting job takes as it
    // stands: 1 to 32 printable characters without blanks and "%".
    static bool validKey(const std::string& key);

private:
    void hint(const ServerLine& line);
    std::vector<std::string> numbered(const ServerLine& line);
    std::vector<std::string> ask(const ServerLine& line);
    std::vector<std::string> accept(int writer, const std::string& command);

    Answers answers_;
    JobView& view_;
    int protocolLevel_;
    int acks_ = 0;  // accept lines whose "OK " is still due
    bool cancelSent_ = false;
    bool asking_ = false;
    Question question_;
    Question lastQuestion_;                   // repeated every few seconds while the job waits
    std::set<std::pair<int, int>> answered_;  // (writer, code) answered by a flag
    bool done_ = false, succeeded_ = false;
    std::string result_;
};
