// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/MP3ToWAV.h"

#include "config/Config.h"
#include "config/ToolPath.h"
#include "core/Process.h"

// decoder is static, so it can run before the base class exists. No resampler is passed, so the
// decoder's own output becomes the track.
MP3ToWAV::MP3ToWAV(const Config& config) : AudioToWAV(decoder(config), AudioSignature::mp3, "MP3") {}

MP3ToWAV::~MP3ToWAV() = default;

std::unique_ptr<Process> MP3ToWAV::decoder(const Config& config) {
    auto process = std::make_unique<Process>(ToolPath::programPath(config, "mpg123").cText());
    process->addArgs(config.getActiveValue("mpg123Args").cText());
    return process;
}
