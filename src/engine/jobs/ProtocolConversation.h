// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "core/Mutex.h"
#include "core/ThreadSafety.h"
#include "engine/jobs/JobConversation.h"

class Server;

// A job's conversation as the command protocol has it: every event is one
// reply line of the connection (HINT, INFO, the tool lines, the numbered
// replies, OK and ERR), written through the connection's reply operations,
// which mark the lines of a several-writer job and keep them whole; the
// decisions are the client's accept lines and "cancel", read by the
// waiting-job filter. Every connection owns one, for the length of the
// connection.
class ProtocolConversation : public JobConversation {
public:
    explicit ProtocolConversation(Server& server) : server_(server) {}

    void tell(const JobEvent& event) override;
    // An accept line is answered "OK " and applied at once (CONTINUE).
    JobDecision awaitDecision(int seconds) override;
    bool cancelRequested() override;
    // Sent as the numbered reply 701 "sector N", then the sector's bytes,
    // gathered with the next ones into writes of about kImagePiece bytes.
    bool imageSector(long long n, const char* data, int length) override;
    bool imageFlush() override;
    static constexpr size_t kImagePiece = 262144;

    // The words of a stage as the clients know them.
    static const char* stageText(JobStage stage);
    // The text after "HINT " of an event told as a hint (a stage, a
    // progress, a size or position, a question without number); "" for
    // the other kinds.
    static std::string hintText(const JobEvent& event);

private:
    void tellNumbered(const JobEvent& event);
    // With imageLock_ held: sends what is gathered (now, or when it is a
    // piece); false when this or an earlier sending failed.
    bool sendImageLocked(bool now) REQUIRES(imageLock_);
    void writeImageLocked() REQUIRES(imageLock_);

    Server& server_;
    // The sectors gathered, with their lines; told events may come from
    // other job threads meanwhile.
    Mutex imageLock_;
    std::string image_ GUARDED_BY(imageLock_);
    bool imageFailed_ GUARDED_BY(imageLock_) = false;  // gathered sectors could not be sent
};
