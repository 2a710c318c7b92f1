// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "ServerLine.h"

// What the user sees of a running disc job; JobFollower tells it what the
// server reported. writer is 1-based, 0 for a job on one writer.
class JobView {
public:
    virtual ~JobView() = default;
    // A stage word ("making image", "verifying", ...): a new part of the job.
    virtual void stage(int writer, const std::string& text) = 0;
    virtual void percent(int writer, double value) = 0;
    // The position in the queue of a writer (1 = next).
    virtual void rank(int position) = 0;
    // One line of the writer listing sent while the job waits in the queue.
    virtual void writerStatus(const ServerLine::WriterStatus& status) = 0;
    // Information of the server: INFO lines, other hints, copy results.
    virtual void note(int writer, const std::string& text) = 0;
    // A medium question (901 to 905) and what the client does about it.
    virtual void question(int writer, int code, const std::string& text, const std::string& action) = 0;
    // Output of the server's tools (CDRECORD, MKISOFS, KVXverify lines).
    virtual void toolLine(const std::string& tag, const std::string& text) = 0;
    // Every line as the server sent it, before it is read.
    virtual void serverLine(const std::string&) {}
};
