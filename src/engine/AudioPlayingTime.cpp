/*
 * Gives an audio file's format and playing time as a short text, such as " MP3 215". The ending of
 * the path alone, all lower or all upper case, chooses which reader opens the file.
 */
#include "engine/AudioPlayingTime.h"

#include "core/Exception.h"
#include "spool/MP3Info.h"
#include "spool/OggInfo.h"
#include "spool/WAVInfo.h"

namespace {

bool endsWith(const std::string& text, const char* suffix) {
    std::string s(suffix);
    // The sizes are compared first, since the subtraction would wrap around for a text shorter
    // than the suffix.
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

}  // namespace

std::string AudioPlayingTime::textFor(const std::string& path) {
    try {
        if (endsWith(path, ".mp3") || endsWith(path, ".MP3")) {
            MP3Info info;
            readMP3Info(path.c_str(), info);
            return " MP3 " + std::to_string(info.playingSeconds());
        }
        if (endsWith(path, ".ogg") || endsWith(path, ".OGG")) {
            OggInfo info;
            readOggInfo(path.c_str(), info);
            return " OGG " + std::to_string(info.playingSeconds());
        }
        if (endsWith(path, ".wav") || endsWith(path, ".WAV")) {
            WAVInfo info;
            readWAVInfo(path.c_str(), info);
            return " WAV " + std::to_string(info.playingSeconds());
        }
    } catch (Exception* e) {
        // An Exception* from a reader is dropped, so such a file gives the same empty text as an
        // unknown ending.
        ExceptionPtr owned(e);
    }
    return "";
}
