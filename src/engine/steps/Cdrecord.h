// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "core/Process.h"
#include "engine/steps/CdrecordParser.h"

class Config;
struct MediumInfo;

// One run of the recorder tool for one writer. Every line read is copied
// like any tool output, then handed to the parser, whose facts (sense data,
// tray, capacity, progress, fixation estimate) the caller reads after each
// line and after the run; the line itself is returned unchanged. A line
// that ends the run throws out of readLine; at the count-down the tool is
// terminated first.
//
// The medium record (may be null) belongs to the writer entry; the object
// writes the recognised medium facts into it.
class Cdrecord : public Process, public CdrecordParser {
public:
    // The recorder of the configuration (programPath("cdrecord")) with
    // "dev=" + the address of writer writerNo (the index of its writer-table
    // entry and device record) as its first argument.
    Cdrecord(int writerNo, MediumInfo* medium);
    Cdrecord(Config& config, int writerNo, MediumInfo* medium);
    // The same for a given program path and recorder address.
    Cdrecord(const char* path, const char* address, MediumInfo* medium);
    ~Cdrecord() override;

    // What a run stopped for its silence fails with.
    static constexpr const char* kTimeoutText = "cdrecord timeout";

    // The next line, parsed; null at the end of output. Throws "timeout"
    // like the base class, and the texts of the lines that end a run.
    const char* readLine(int timeoutSeconds) override;

protected:
    void stopTool() override;
};
