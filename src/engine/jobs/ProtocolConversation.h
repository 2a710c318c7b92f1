// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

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
    // Sent as the numbered reply 701 "sector N", then the sector's bytes.
    bool imageSector(long long n, const char* data, int length) override;

    // The words of a stage as the clients know them.
    static const char* stageText(JobStage stage);
    // The text after "HINT " of an event told as a hint (a stage, a
    // progress, a size or position, a question without number); "" for
    // the other kinds.
    static std::string hintText(const JobEvent& event);

private:
    void tellNumbered(const JobEvent& event);
    Server& server_;
};
