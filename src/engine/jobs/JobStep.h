// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "engine/jobs/JobConversation.h"

class Config;
class DeviceRecord;
class Process;
class ServerPro;
struct MediumInfo;
struct WriterEntry;

// The common ground of the steps of a disc job (medium inspection, image,
// writing, verification): the connection the job reports to, the
// configuration, and the writer the calling thread holds, found in the
// writer table by the thread (one job thread per writer). A step object is
// made on the stack of the job thread for one operation; it owns nothing.
class JobStep {
public:
    // The writer held by the calling thread; throws Exception*
    // "Internal error: Has no writer" when it holds none.
    explicit JobStep(ServerPro& server);
    // Writer entry index given (the copy source drive, held by no thread),
    // or -1: a step without writer (an image for the client).
    JobStep(ServerPro& server, int writerIndex);
    virtual ~JobStep() = default;
    JobStep(const JobStep&) = delete;
    JobStep& operator=(const JobStep&) = delete;

    // Index of the writer-table entry held by the calling thread; throws
    // "Internal error: Has no writer".
    static int myWriter();

    int writerIndex() const { return index_; }
    bool hasWriter() const { return entry_ != nullptr; }
    WriterEntry& entry() const { return *entry_; }
    MediumInfo& medium() const;
    // The device record of the writer (address, raw device, image file).
    const DeviceRecord& device() const;
    // A per-device setting of the writer ("CD", "CD-R", ...).
    int deviceInt(const char* key) const;

protected:
    // The writer starts a step that writes (state): no progress yet, a full
    // buffer, the time it began.
    void beginWriting(int state);
    // Tells the job's conversation (the client, or whoever follows the job).
    void tell(const JobEvent& event) const;
    JobConversation& conversation() const;
    // The tool's lines go to the connection's next tool-output file.
    void copyOutput(Process& process) const;
    // A tool that reads the session's tracks inherits the descriptors of its
    // linked local files, which the links there name.
    void passLinkedFiles(Process& process) const;

    ServerPro& server_;
    Config& config_;
    int index_;
    WriterEntry* entry_;  // null without writer
};
