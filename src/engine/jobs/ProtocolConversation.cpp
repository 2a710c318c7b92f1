// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobs/ProtocolConversation.h"

#include <cstdio>
#include <unistd.h>

#include "core/MutexLock.h"
#include "core/String.h"
#include "protocol/Server.h"

namespace {

// A refusal of the disc is logged at this level (the other numbered
// replies are not logged).
constexpr int kRefusalLevel = 5;

// The tag becomes the first word of the reply line that tell sends for a line of tool output. The
// switch has no default label, so a compiler can warn about a tool added without a tag.
const char* toolTag(JobTool tool) {
    switch (tool) {
    case JobTool::RECORDER:
        return "CDRECORD";
    case JobTool::IMAGE_TOOL:
        return "MKISOFS";
    case JobTool::VERIFIER:
        return "KVXverify";
    }
    // Reached only by a value outside the listed tools, whose output then goes out under the
    // recorder's tag.
    return "CDRECORD";
}

// The numbered reply of a question; 0 for the one told as a hint.
int questionCode(MediumQuestion question) {
    switch (question) {
    case MediumQuestion::WRONG_MEDIUM:
        return 901;
    case MediumQuestion::BLANK:
        return 902;
    case MediumQuestion::NO_USER_ID:
        return 904;
    case MediumQuestion::WRONG_USER_ID:
        return 905;
    case MediumQuestion::NOT_EMPTY:
        // Zero makes tellNumbered send this question as a HINT line instead of a numbered reply.
        return 0;
    }
    return 0;
}

}  // namespace

// The words go to the client unchanged after "HINT ", so rewording one changes the protocol. A
// value outside the list gives an empty text.
const char* ProtocolConversation::stageText(JobStage stage) {
    switch (stage) {
    case JobStage::WRITER_RESERVED:
        return "writer reserved";
    case JobStage::MEDIUM_DETECTED:
        return "CD detected";
    case JobStage::READING_TOC:
        return "Medium detected. Reading TOC...";
    case JobStage::READING_USER_ID:
        return "Medium not empty. Reading user ID...";
    case JobStage::BLANKING_TOC:
        return "blanking TOC";
    case JobStage::MAKING_IMAGE:
        return "making image";
    case JobStage::IMAGE_READY:
        return "image ready";
    case JobStage::RECORDER_STARTED:
        return "cdrecord started";
    case JobStage::GROWISOFS_STARTED:
        return "growisofs started";
    case JobStage::FORMAT_STARTED:
        return "dvd-format started";
    case JobStage::FIXATING:
        return "fixating";
    case JobStage::VERIFYING:
        return "verifying";
    case JobStage::DISC_CLOSED:
        return "CD was closed";
    }
    return "";
}

std::string ProtocolConversation::hintText(const JobEvent& e) {
    using Kind = JobEvent::Kind;
    // How many of the numbers count depends on the kind: one for a rank or an image size, two for
    // track progress, three for a capacity.
    const long long* n = e.numbers;
    // as long as a reply line may be
    char text[4096];
    switch (e.kind) {
    case Kind::STAGE:
        return stageText(e.stage);
    case Kind::PROGRESS:
        // The same 42.9 percent is sent as "percentDone 42" when whole, since the cast cuts off
        // the fraction, and as "percentDone 42.900000" otherwise.
        if (e.wholePercent)
            std::snprintf(text, sizeof text, "%s %d", "percentDone", static_cast<int>(e.percent));
        else
            std::snprintf(text, sizeof text, "%s %f", "percentDone", e.percent);
        return text;
    case Kind::TRACK_PROGRESS:
        std::snprintf(text, sizeof text, "Track 01: %lld of %lld", n[0], n[1]);
        return text;
    case Kind::IMAGE_SIZE:
        return "KByte " + std::to_string(n[0]);
    case Kind::CAPACITY:
        std::snprintf(text, sizeof text, "capacity %lld %lld %lld", n[0], n[1], n[2]);
        return text;
    case Kind::MULTI_SESSION:
        std::snprintf(text, sizeof text, "msinfo %lld %lld", n[0], n[1]);
        return text;
    case Kind::RANK:
        return "rank " + std::to_string(n[0]);
    // Returns the text of any question, numbered or not; tellNumbered asks for it only when
    // questionCode gave 0.
    case Kind::QUESTION:
        return e.text;
    default:
        return "";
    }
}

void ProtocolConversation::tell(const JobEvent& e) {
    // what a job tells follows the sectors sent before it
    {
        // The inner block gives the lock back before the reply is sent. A failed write is not
        // reported here: imageFailed_ keeps it for the next imageSector or imageFlush call, whose
        // caller can stop the stream.
        MutexLock guard(imageLock_);
        writeImageLocked();
    }
    using Kind = JobEvent::Kind;
    switch (e.kind) {
    case Kind::STAGE:
    case Kind::PROGRESS:
    case Kind::TRACK_PROGRESS:
    case Kind::IMAGE_SIZE:
    case Kind::CAPACITY:
    case Kind::MULTI_SESSION:
    case Kind::RANK:
        server_.reply("HINT", String(hintText(e)));
        break;
    case Kind::MESSAGE:
        // The text is passed as an argument and not as the format, so a percent sign in it, as in
        // "50% done", is sent as it stands.
        server_.reply("INFO", "%s", e.text.c_str());
        break;
    case Kind::TOOL_OUTPUT:
        server_.reply(toolTag(e.tool), "%s", e.text.c_str());
        break;
    case Kind::OFFLINE:
        server_.ok("%s", "burning offline");
        break;
    case Kind::RESULT:
        if (e.success)
            server_.ok("%s", e.text.c_str());
        else
            server_.err("%s", e.text.c_str());
        break;
    // The remaining kinds go to tellNumbered, which sends nothing for a kind it does not list
    // either.
    default:
        tellNumbered(e);
    }
}

void ProtocolConversation::tellNumbered(const JobEvent& e) {
    using Kind = JobEvent::Kind;
    switch (e.kind) {
    case Kind::WRITER_STATE:
        // State 2 with the text "ready" is sent as "2 ready". The last argument is the log level.
        server_.numbered(199, std::to_string(e.numbers[0]) + " " + e.text, 10);
        break;
    case Kind::QUESTION:
        // The code is declared in the condition, so 0 counts as false and takes the HINT branch.
        if (int code = questionCode(e.question))
            server_.numbered(code, e.text, kRefusalLevel);
        else
            server_.reply("HINT", String(hintText(e)));
        break;
    case Kind::USER_ID:
        server_.numbered(903, e.text, 10);
        break;
    case Kind::COPY_DONE:
        // With the text "S" and the number 2 the client reads "S success (copy 2)".
        server_.numbered(101, e.text + " success (copy " + std::to_string(e.numbers[0]) + ")", 3);
        break;
    case Kind::PLACEHOLDER:
        server_.numbered(702, e.text, 10);
        break;
    default:
        break;
    }
}

// Waits for at most one round and returns; a caller that needs an answer has to call again.
// Without an answer the decision keeps its default kind.
JobDecision ProtocolConversation::awaitDecision(int seconds) {
    JobDecision decision;
    if (server_.onOwnThread()) {
        // The wait is given in milliseconds, so 5 seconds become 5000. On a timeout there is no
        // line to filter, and the default decision goes back at once.
        if (!server_.waitForInput(seconds * 1000)) return decision;
    } else {
        // a worker does not read the client: it looks at the lines the
        // connection's thread queued for its writer
        ::sleep(static_cast<unsigned>(seconds));
    }
    Server::Filter answer = server_.filterCancel();
    if (answer == Server::Filter::CANCEL) decision.kind = JobDecision::Kind::CANCEL;
    if (answer == Server::Filter::CONTINUE) {
        decision.kind = JobDecision::Kind::CONTINUE;
        server_.ok("%s", "");
    }
    // a line for the command loop stays pending: do not spin on it
    if (answer == Server::Filter::NOTHING && server_.onOwnThread() && server_.waitForInput(0))
        ::sleep(static_cast<unsigned>(seconds));
    return decision;
}

bool ProtocolConversation::cancelRequested() {
    return server_.isCommandCancelled();
}

bool ProtocolConversation::imageSector(long long n, const char* data, int length) {
    MutexLock guard(imageLock_);
    // The numbered line and the sector's bytes are appended under one lock, so an event told by
    // another thread cannot come between them.
    image_ += server_.numberedLine(701, "sector " + std::to_string(n));
    image_.append(data, static_cast<size_t>(length));
    // Below kImagePiece the data stays gathered and only an earlier failure gives false. With
    // sectors of 2048 bytes a write happens after 128 sectors at the latest.
    return sendImageLocked(image_.size() >= kImagePiece);
}

// Needed at the end of a stream: the last sectors seldom fill a piece and would otherwise stay
// gathered until the next told event. False can also stem from a write made earlier by tell.
bool ProtocolConversation::imageFlush() {
    MutexLock guard(imageLock_);
    return sendImageLocked(true);
}

// Empties the buffer even when the write fails, so lost sectors are not sent a second time; the
// flag is what remains of the failure.
void ProtocolConversation::writeImageLocked() {
    if (image_.empty()) return;
    if (!server_.writeBytes(image_.data(), static_cast<int>(image_.size()))) imageFailed_ = true;
    image_.clear();
}

bool ProtocolConversation::sendImageLocked(bool now) {
    if (now) writeImageLocked();
    // a failure is told once, to the stream it belongs to
    bool failed = imageFailed_;
    // Reading the flag resets it: after one failed write the first call returns false, and the
    // next returns true unless its own write fails.
    imageFailed_ = false;
    return !failed;
}
