// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/OggToWAV.h"

#include "config/Config.h"
#include "config/ToolPath.h"
#include "core/Process.h"
#include "spool/WAVToWAV.h"

// ogg123 writes the stream's own rate and channels; the WAV header it
// writes tells them to the resampler, which makes CD audio of it.
OggToWAV::OggToWAV(const Config& config)
    : AudioToWAV(decoder(config), AudioSignature::ogg, "Ogg", WAVToWAV::decoder(config, true)) {}

OggToWAV::~OggToWAV() = default;

std::unique_ptr<Process> OggToWAV::decoder(const Config& config) {
    auto process = std::make_unique<Process>(ToolPath::programPath(config, "ogg123").cText());
    for (const char* arg : {"-d", "wav", "-f", "-", "-q", "-"}) process->addPlainArg(arg);
    return process;
}
