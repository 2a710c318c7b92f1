// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobs/JobConversation.h"

namespace {

// Builds the events a job tells its conversation. The named constructors go through one of the two
// eventOf helpers, directly or by way of ofProgress, and then set the field particular to their
// kind, such as the stage, the tool or the question. Fields not set keep the defaults of JobEvent,
// so a reader has to look at kind before it uses the others.
JobEvent eventOf(JobEvent::Kind kind, long long a = 0, long long b = 0, long long c = 0) {
    JobEvent e;
    e.kind = kind;
    e.numbers[0] = a;
    e.numbers[1] = b;
    e.numbers[2] = c;
    return e;
}

// A string as second argument selects this overload and the number goes to numbers[0]:
// ofCopyDone("growisofs", 2) gives the text "growisofs" and the numbers 2, 0, 0.
JobEvent eventOf(JobEvent::Kind kind, const std::string& text, long long number = 0) {
    JobEvent e = eventOf(kind, number);
    e.text = text;
    return e;
}

}  // namespace

JobEvent JobEvent::ofStage(JobStage stage) {
    JobEvent e = eventOf(Kind::STAGE);
    e.stage = stage;
    return e;
}

JobEvent JobEvent::ofProgress(double percent) {
    JobEvent e = eventOf(Kind::PROGRESS);
    e.percent = percent;
    return e;
}

// The kind stays PROGRESS and percent holds the value as a double; the flag alone tells a reader
// that the count moves in whole percents.
JobEvent JobEvent::ofWholeProgress(int percent) {
    JobEvent e = ofProgress(percent);
    e.wholePercent = true;
    return e;
}

JobEvent JobEvent::ofTrackProgress(int writtenMB, int totalMB) {
    return eventOf(Kind::TRACK_PROGRESS, writtenMB, totalMB);
}

JobEvent JobEvent::ofImageSize(long kilobytes) {
    return eventOf(Kind::IMAGE_SIZE, kilobytes);
}

JobEvent JobEvent::ofCapacity(long long totalKB, long long usedKB, long long freeKB) {
    return eventOf(Kind::CAPACITY, totalKB, usedKB, freeKB);
}

JobEvent JobEvent::ofMultiSession(int sessionStart, int nextWritable) {
    return eventOf(Kind::MULTI_SESSION, sessionStart, nextWritable);
}

JobEvent JobEvent::ofRank(int places) {
    return eventOf(Kind::RANK, places);
}

JobEvent JobEvent::ofWriterState(int writerNumber, const std::string& text) {
    return eventOf(Kind::WRITER_STATE, text, writerNumber);
}

JobEvent JobEvent::ofMessage(const std::string& text) {
    return eventOf(Kind::MESSAGE, text);
}

JobEvent JobEvent::ofToolOutput(JobTool tool, const std::string& line) {
    JobEvent e = eventOf(Kind::TOOL_OUTPUT, line);
    e.tool = tool;
    return e;
}

JobEvent JobEvent::ofQuestion(MediumQuestion question, const std::string& reason) {
    JobEvent e = eventOf(Kind::QUESTION, reason);
    e.question = question;
    return e;
}

JobEvent JobEvent::ofUserId(const std::string& id) {
    return eventOf(Kind::USER_ID, id);
}

JobEvent JobEvent::ofCopyDone(const std::string& command, int copy) {
    return eventOf(Kind::COPY_DONE, command, copy);
}

JobEvent JobEvent::ofOffline() {
    return eventOf(Kind::OFFLINE);
}

JobEvent JobEvent::ofPlaceholder(const std::string& text) {
    return eventOf(Kind::PLACEHOLDER, text);
}

JobEvent JobEvent::ofResult(bool success, const std::string& text) {
    JobEvent e = eventOf(Kind::RESULT, text);
    e.success = success;
    return e;
}
