#include "spool/OggToWAV.h"

#include "config/Config.h"
#include "config/ToolPath.h"
#include "core/Process.h"

OggToWAV::OggToWAV(const Config& config) : AudioToWAV(decoder(config)) {}

OggToWAV::~OggToWAV() = default;

std::unique_ptr<Process> OggToWAV::decoder(const Config& config) {
    auto process = std::make_unique<Process>(ToolPath::programPath(config, "ogg123").cText());
    for (const char* arg : {"-d", "raw", "-f", "-", "-q", "-"}) process->addPlainArg(arg);
    return process;
}
