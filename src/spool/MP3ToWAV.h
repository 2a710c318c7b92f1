// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "spool/AudioToWAV.h"

class Config;

// An MP3 track, through the MP3 decoder (mpg123Path) with the arguments of item mpg123Args.
class MP3ToWAV : public AudioToWAV {
public:
    // Starts the decoder. Throws Exception* for a missing or mistyped tool item.
    explicit MP3ToWAV(const Config& config);
    ~MP3ToWAV() override;

    // The decoder with its arguments, not started.
    static std::unique_ptr<Process> decoder(const Config& config);
};
