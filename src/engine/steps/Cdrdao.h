// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "core/Process.h"
#include "engine/steps/CdrdaoParser.h"

class Config;
struct MediumInfo;

// One run of the disc-at-once tool (the CD copy). Every line read is copied
// like any tool output, then handed to the parser, whose facts (first track
// a data track, progress, buffer fill) the caller reads after each line;
// the line itself is returned unchanged. The caller adds the arguments.
//
// The medium record (may be null) belongs to the writer entry.
class Cdrdao : public Process, public CdrdaoParser {
public:
    // The tool of the configuration, programPath("cdrdao").
    explicit Cdrdao(MediumInfo* medium);
    Cdrdao(const Config& config, MediumInfo* medium);
    // The same for a given program path.
    Cdrdao(const char* path, MediumInfo* medium);
    ~Cdrdao() override;

    // The next line, parsed; null at the end of output.
    const char* readLine(int timeoutSeconds) override;
};
