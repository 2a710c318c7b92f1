// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/WAVToWAV.h"

#include "config/Config.h"
#include "config/ToolPath.h"
#include "core/Process.h"

WAVToWAV::WAVToWAV(const Config& config) : AudioToWAV(decoder(config), AudioSignature::wav, "WAV") {}

WAVToWAV::~WAVToWAV() = default;

std::unique_ptr<Process> WAVToWAV::decoder(const Config& config, bool quiet) {
    auto process = std::make_unique<Process>(ToolPath::programPath(config, "sox").cText());
    // only a failure is reported: nobody reads what the tool says
    if (quiet) process->addPlainArg("-V1");
    // SoX 14.4 no longer knows the sample-size option "-w"; "-b 16" is its
    // current form. "-e signed-integer" keeps CD audio signed when the
    // input is 8-bit WAV, which is unsigned.
    for (const char* arg :
         {"-t", ".wav", "-", "-t", ".raw", "-r", "44100", "-b", "16", "-e", "signed-integer", "-c", "2", "-"})
        process->addPlainArg(arg);
    return process;
}
