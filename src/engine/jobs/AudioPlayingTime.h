// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The playing time list and stat show beside an audio file of the export
// area: " MP3 ", " OGG " or " WAV " and the whole seconds, by the file's
// suffix (".mp3"/".MP3", ".ogg"/".OGG", ".wav"/".WAV"). Empty for other
// files and for audio files whose header cannot be read.
class AudioPlayingTime {
public:
    static std::string textFor(const std::string& path);
};
