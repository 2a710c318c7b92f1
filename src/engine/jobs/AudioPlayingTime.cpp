// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/jobs/AudioPlayingTime.h"

#include "core/Exception.h"
#include "core/TextMatch.h"
#include "spool/MP3Info.h"
#include "spool/OggInfo.h"
#include "spool/WAVInfo.h"

// Chooses a header reader by the path's suffix, lets it fill an info object and returns the format
// label followed by the whole seconds. The first suffix that matches decides, and a path that
// matches none runs on to the empty text at the end.
std::string AudioPlayingTime::textFor(const std::string& path) {
    try {
        if (TextMatch::endsWith(path, ".mp3") || TextMatch::endsWith(path, ".MP3")) {
            MP3Info info;
            readMP3Info(path.c_str(), info);
            return " MP3 " + std::to_string(info.playingSeconds());
        }
        if (TextMatch::endsWith(path, ".ogg") || TextMatch::endsWith(path, ".OGG")) {
            OggInfo info;
            readOggInfo(path.c_str(), info);
            return " OGG " + std::to_string(info.playingSeconds());
        }
        if (TextMatch::endsWith(path, ".wav") || TextMatch::endsWith(path, ".WAV")) {
            WAVInfo info;
            readWAVInfo(path.c_str(), info);
            return " WAV " + std::to_string(info.playingSeconds());
        }
    } catch (Exception* e) {
        // Exceptions are thrown as pointers, so this owner takes it over; control then falls
        // through to the empty text.
        ExceptionPtr owned(e);
    }
    return "";
}
