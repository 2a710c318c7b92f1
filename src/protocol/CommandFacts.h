// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "protocol/CommandWords.h"
#include "protocol/JobAnswer.h"
#include "protocol/ProjectRecorder.h"

// What the command protocol knows of one command besides the code that runs
// it: the facts of one row of the command table, written as a constant,
//   CommandFacts("putFile").arguments(4).announcesData(2).loggedAs(CommandFacts::Log::BULK)
// where every fact not named keeps its default. The engine's rows
// (CommandTable::Row) add the handler. The protocol reads the facts through
// Server::commandFacts, so the word count check, the password and key
// hiding in the log and in the records of unknown commands, the skipping of
// the data a refused line announces and the lines a waiting job takes all
// come from the one row.
class CommandFacts {
private:
    // A copy with one fact changed (defined before the facts below use it,
    // so that the table of rows is a constant expression for every compiler).
    template <typename T>
    constexpr CommandFacts with(T CommandFacts::*fact, T value) const {
        CommandFacts facts = *this;
        facts.*fact = value;
        return facts;
    }

public:
    // How the command line is logged: "command: <" + line + ">" at level 3,
    // the same at level 4 (the upload commands, which come by the
    // thousand), or the words alone at level 2 (the account commands).
    enum class Log { COMMAND, BULK, ACCOUNT };

    static constexpr int kAnyArguments = CommandWords::kMaxWords - 1;
    static constexpr const char* kErrorInCommand = "error in command";

    constexpr explicit CommandFacts(const char* word) : word_(word) {}

    // ---- the facts, as a row names them ----
    // least to most arguments (the command word not counted), else the
    // refusal, in which "%s" stands for the command word as sent. Checked
    // before the command runs, after the login and project checks.
    constexpr CommandFacts arguments(int least, int most, const char* refusal = kErrorInCommand) const {
        return with(&CommandFacts::least_, least)
            .with(&CommandFacts::most_, most)
            .with(&CommandFacts::refusal_, refusal);
    }
    constexpr CommandFacts arguments(int count, const char* refusal = kErrorInCommand) const {
        return arguments(count, count, refusal);
    }
    // May be sent before a login when the server wants one (anonymousUse off).
    constexpr CommandFacts anonymous() const { return with(&CommandFacts::anonymous_, true); }
    // Argument word gives the number of data bytes the client sends right
    // after the line; a refused line has them skipped.
    constexpr CommandFacts announcesData(int word) const { return with(&CommandFacts::sizeWord_, word); }
    // Argument word is a password or a key: it and all after it are never
    // logged or recorded.
    constexpr CommandFacts secret(int word) const {
        return with(&CommandFacts::secretWords_, secretWords_ | (1u << word));
    }
    constexpr CommandFacts loggedAs(Log log) const { return with(&CommandFacts::log_, log); }
    // What the line does while a project is saved; without it the line ends
    // the recording and is then performed.
    constexpr CommandFacts inProject(ProjectRecorder::Action action) const {
        return with(&CommandFacts::project_, action);
    }
    // The line is this answer when it comes while a job waits for the
    // client's decision (Server::filterCancel); a line of a row without one
    // waits for the command loop.
    constexpr CommandFacts whileJobWaits(JobAnswer answer) const {
        return with(&CommandFacts::answersJob_, true).with(&CommandFacts::jobAnswer_, answer);
    }

    // ---- reading them ----
    const char* word() const { return word_; }
    // The word is this command's, letter case ignored.
    bool is(const std::string& word) const;
    int leastArguments() const { return least_; }
    int mostArguments() const { return most_; }
    // Throws the refusal (Exception*) unless the line's argument count fits.
    void checkCount(const CommandWords& words) const;
    // The refusal's text for the command word as sent.
    std::string countRefusal(const std::string& sentWord) const;
    bool isAnonymous() const { return anonymous_; }
    int sizeWord() const { return sizeWord_; }
    // The bytes the line announces: 0 for a command without data, or when
    // its size word is no number above 0.
    long long announcedBytes(const CommandWords& words) const;
    // The first secret argument (1 to kAnyArguments), 0 for none.
    int firstSecretWord() const;
    Log logStyle() const { return log_; }
    ProjectRecorder::Action projectAction() const { return project_; }
    // The answer to a waiting job, null for none.
    const JobAnswer* jobAnswer() const { return answersJob_ ? &jobAnswer_ : nullptr; }

private:
    const char* word_;
    int least_ = 0;
    int most_ = kAnyArguments;
    const char* refusal_ = kErrorInCommand;
    bool anonymous_ = false;
    int sizeWord_ = 0;
    unsigned secretWords_ = 0;  // bit i: argument i
    Log log_ = Log::COMMAND;
    ProjectRecorder::Action project_ = ProjectRecorder::Action::END_AND_PERFORM;
    bool answersJob_ = false;
    JobAnswer jobAnswer_ = JobAnswer::GO_OFFLINE;  // when answersJob_
};
