// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "spool/AudioToWAV.h"

class Config;

// An Ogg Vorbis track, through the Ogg decoder (ogg123Path) and the sound
// converter (soxPath), which makes CD audio of any rate and channel count.
class OggToWAV : public AudioToWAV {
public:
    // Starts the decoder. Throws Exception* for a missing or mistyped tool item.
    explicit OggToWAV(const Config& config);
    ~OggToWAV() override;

    // The decoder with its arguments, not started.
    static std::unique_ptr<Process> decoder(const Config& config);
};
