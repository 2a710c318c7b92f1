// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "protocol/JobAnswer.h"

// The stages a job announces as it goes (the client shows them in words).
enum class JobStage {
    WRITER_RESERVED,
    MEDIUM_DETECTED,
    READING_TOC,      // a disc is in; its table of contents is read
    READING_USER_ID,  // the disc is not empty; its user ID is read
    BLANKING_TOC,
    MAKING_IMAGE,
    IMAGE_READY,
    RECORDER_STARTED,
    GROWISOFS_STARTED,
    FORMAT_STARTED,
    FIXATING,
    VERIFYING,
    DISC_CLOSED,
};

// Why the job does not take the disc in the writer; it ejects it and waits
// for another one or for the client's answer (JobAnswer).
enum class MediumQuestion {
    WRONG_MEDIUM,   // another medium type than the job's
    BLANK,          // the disc is blank, the job wants a written one
    NO_USER_ID,     // the written disc carries no user ID
    WRONG_USER_ID,  // the disc's user ID is not the job's key
    NOT_EMPTY,      // a CD job that takes only blank discs found a written one
};

// The tool whose output lines a job passes on.
enum class JobTool { RECORDER, IMAGE_TOOL, VERIFIER };

// One fact of a job's conversation with whoever started it. Only the
// fields of its kind are meaningful; made by the named constructors.
struct JobEvent {
    enum class Kind {
        STAGE,           // stage
        PROGRESS,        // percent (wholePercent: counted in whole percents)
        TRACK_PROGRESS,  // numbers[0] of numbers[1] MB written
        IMAGE_SIZE,      // numbers[0] KB
        CAPACITY,        // numbers: total, used, free KB of the disc
        MULTI_SESSION,   // numbers: start of the last session, next writable block
        RANK,            // numbers[0] places ahead in the writer queue
        WRITER_STATE,    // numbers[0] the writer's number, text its description and state
        MESSAGE,         // text for people (what to insert where)
        TOOL_OUTPUT,     // tool, text its line
        QUESTION,        // question, text the reason
        USER_ID,         // text the user ID on the disc
        COPY_DONE,       // numbers[0] the copy, text the command word
        OFFLINE,         // the job goes on without its client
        PLACEHOLDER,     // text: a file the client puts in place of its placeholder
        RESULT,          // success, text
    };

    Kind kind = Kind::MESSAGE;
    JobStage stage = JobStage::WRITER_RESERVED;
    MediumQuestion question = MediumQuestion::WRONG_MEDIUM;
    JobTool tool = JobTool::RECORDER;
    double percent = 0;
    bool wholePercent = false;
    long long numbers[3] = {0, 0, 0};
    std::string text;
    bool success = false;
    // The writer-table index of the job thread that told it (-1 for none
    // yet); set by the collector of events.
    int writer = -1;

    static JobEvent ofStage(JobStage stage);
    static JobEvent ofProgress(double percent);
    static JobEvent ofWholeProgress(int percent);
    static JobEvent ofTrackProgress(int writtenMB, int totalMB);
    static JobEvent ofImageSize(long kilobytes);
    static JobEvent ofCapacity(long long totalKB, long long usedKB, long long freeKB);
    static JobEvent ofMultiSession(int sessionStart, int nextWritable);
    static JobEvent ofRank(int places);
    static JobEvent ofWriterState(int writerNumber, const std::string& text);
    static JobEvent ofMessage(const std::string& text);
    static JobEvent ofToolOutput(JobTool tool, const std::string& line);
    static JobEvent ofQuestion(MediumQuestion question, const std::string& reason);
    static JobEvent ofUserId(const std::string& id);
    static JobEvent ofCopyDone(const std::string& command, int copy);
    static JobEvent ofOffline();
    static JobEvent ofPlaceholder(const std::string& text);
    static JobEvent ofResult(bool success, const std::string& text);
};

// How the client decided while the job waited.
struct JobDecision {
    enum class Kind {
        NOTHING,   // nothing for the job
        CONTINUE,  // an answer, already applied to the job's options
        ANSWER,    // answer (and key) for the job to apply
        CANCEL,
    };
    Kind kind = Kind::NOTHING;
    JobAnswer answer = JobAnswer::USE_BLANK_DISC;
    std::string key;
};

// The one way a job talks to whoever started it: every stage, progress,
// question and result goes through tell, the client's answers come from
// awaitDecision. The command protocol implements it with its reply lines
// (ProtocolConversation); JobEvents collects the same facts for a reader
// on another thread. Called from the job's threads (the connection's and
// its workers'); an implementation keeps their events whole.
class JobConversation {
public:
    virtual ~JobConversation() = default;

    virtual void tell(const JobEvent& event) = 0;
    // Waits up to seconds for the client's decision for the calling job
    // thread.
    virtual JobDecision awaitDecision(int seconds) = 0;
    // A look without waiting, while a tool runs: true when the client asked
    // to cancel.
    virtual bool cancelRequested() = 0;
    // Sector n (counted from 1) of the image a job streams to the client;
    // false when it could not be handed over. An implementation may gather
    // sectors to hand many over at once; they go before the next event told
    // and with imageFlush.
    virtual bool imageSector(long long n, const char* data, int length) = 0;
    // Hands over the sectors gathered; false when they (or any before)
    // could not be handed over.
    virtual bool imageFlush() { return true; }
};
