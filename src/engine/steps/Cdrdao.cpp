// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/steps/Cdrdao.h"

#include "config/ToolPath.h"

Cdrdao::Cdrdao(MediumInfo* medium) : Cdrdao(ToolPath::programPath("cdrdao").cText(), medium) {}

Cdrdao::Cdrdao(const Config& config, MediumInfo* medium)
    : Cdrdao(ToolPath::programPath(config, "cdrdao").cText(), medium) {}

Cdrdao::Cdrdao(const char* path, MediumInfo* medium) : Process(path), CdrdaoParser(medium) {}

Cdrdao::~Cdrdao() = default;

const char* Cdrdao::readLine(int timeoutSeconds) {
    const char* line = Process::readLine(timeoutSeconds);
    // The null at the end of output is not passed on: parseLine clears the progress flag even for
    // null, so the state left by the last real line survives.
    if (line != nullptr) parseLine(line);
    return line;
}
