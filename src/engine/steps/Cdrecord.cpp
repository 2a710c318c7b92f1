// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/steps/Cdrecord.h"

#include <string>

#include "config/Config.h"
#include "config/ToolPath.h"
#include "core/Exception.h"
#include "core/MutexLock.h"

namespace {

// Device detection rewrites the records at a reload, under the lock.
std::string writerAddress(Config& config, int writerNo) {
    MutexLock guard(config.lock());
    // The returned string is built before guard releases the lock, so the caller holds its own
    // copy however the record changes afterwards.
    return config.device(writerNo).address.str();
}

}  // namespace

Cdrecord::Cdrecord(int writerNo, MediumInfo* medium) : Cdrecord(Config::current(), writerNo, medium) {}

Cdrecord::Cdrecord(Config& config, int writerNo, MediumInfo* medium)
    : Cdrecord(ToolPath::programPath(config, "cdrecord").cText(), writerAddress(config, writerNo).c_str(), medium) {}

Cdrecord::Cdrecord(const char* path, const char* address, MediumInfo* medium) : Process(path), CdrecordParser(medium) {
    addArg("dev=%s", address);
}

Cdrecord::~Cdrecord() = default;

const char* Cdrecord::readLine(int timeoutSeconds) {
    const char* line = Process::readLine(timeoutSeconds);
    // Parsing may throw for a line that ends the run, in which case the caller never receives that
    // line.
    if (line != nullptr) parseLine(line);
    return line;
}

void Cdrecord::stopTool() {
    // Called back by the parser's countdown matcher just before it throws, which is how a parser
    // without process access ends the run.
    terminate();
}
