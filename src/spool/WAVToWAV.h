// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "spool/AudioToWAV.h"

class Config;

// A WAV track of any format, through the sound converter (soxPath).
class WAVToWAV : public AudioToWAV {
public:
    // Starts the decoder. Throws Exception* for a missing or mistyped tool item.
    explicit WAVToWAV(const Config& config);
    ~WAVToWAV() override;

    // The decoder with its arguments, not started; quiet, it reports
    // failures only.
    static std::unique_ptr<Process> decoder(const Config& config, bool quiet = false);
};
