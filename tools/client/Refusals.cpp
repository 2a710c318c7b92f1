// SPDX-License-Identifier: GPL-2.0-or-later
#include "Refusals.h"

// Turns the error text of a refused command into an explanation for the user. explain searches the
// text for known fragments and returns the words stored beside the first one found; itemOff builds
// the sentence shared by the refusals that come from a configuration item being off. Nothing is
// kept between calls but the constant table.
std::string Refusals::itemOff(const std::string& what, const std::string& item) {
    return "the server " + what + ": its configuration item " + item +
           " is off; its administrator turns it on with the line \"" + item +
           " on\" in the configuration file (or on the configuration page of its web interface)";
}

std::string Refusals::explain(const std::string& error) {
    struct Reason {
        const char* part;  // in the error text
        std::string words;
    };
    // Built on the first call and then reused. Where the same server text has different causes,
    // the fragment includes the command: "ERR not supported" means one thing after setVerify and
    // another after burnCopy.
    static const Reason kReasons[] = {
        {"readImage: ERR error in command", itemOff("reads no discs into images", "importImageSupport")},
        {"ERR no MP3 decoding", itemOff("decodes no MP3 tracks", "MP3decoding") + "; a WAV track needs no decoding"},
        {"ERR no ogg decoding", itemOff("decodes no Ogg Vorbis tracks", "oggDecoding") + "; a WAV track needs no decoding"},
        {"ERR no audio CD support", itemOff("writes no audio CDs", "audioCDSupport")},
        {"ERR cannot write medium - incompatible format",
         "the disc in the writer cannot be written or blanked so: a CD-R, DVD-R or DVD+R is written once and "
         "cannot be blanked; insert a rewritable disc, or ask for a writer with one (--medium=CD-RW, "
         "--medium=DVD+RW; status shows what each writer writes)"},
        {" writer available!",
         "none of the server's writers writes that medium; status lists the media each writer writes"},
        {"setMedium: ERR setMedium [",
         "the medium types are CD-R, CD-RW, DVD-R, DVD-RW, DVD+R, DVD+RW, DVD-RAM and \"DVD+R DL\""},
        {"setVerify: ERR not supported",
         "the server verifies no discs: its configuration item verify is 0; its administrator sets it to 1 or 2"},
        {"burnCopy: ERR not supported",
         itemOff("copies no discs", "copySupport") + ", or it has no reading drive to copy from"},
        {"ERR Anonymous use is not permitted.", "the server wants a login: give --user=NAME"},
        {"ERR Not logged in.", "the command needs a login: give --user=NAME"},
    };
    // The first match wins, so a fragment contained in another one must stand below it.
    for (const Reason& reason : kReasons)
        if (error.find(reason.part) != std::string::npos) return reason.words;
    return "";
}
