// SPDX-License-Identifier: GPL-2.0-or-later
#include "CdrecordArgs.h"

#include "ArgumentValue.h"
#include "core/Exception.h"
#include "core/TextMatch.h"

namespace {

// Reads a command line in which options and track files are mixed and their order matters. parse()
// passes each argument to flag(), option() or addTrack(). Track settings gather in next_ and are
// copied into a track when its file name arrives, so they reach only files that come later. After
// parsing, action() derives a single job from the stored fields by a fixed ranking, whatever order
// the arguments had.
bool repeated(const std::string& argument, char letter, const char* longName, int& count) {
    if (argument == longName) {
        count++;
        return true;
    }
    // The rest must consist of the one letter: "-vvv" matches, while "-version" fails at its "e"
    // and is left for the flag table.
    if (argument.size() < 2 || argument[0] != '-' || argument.find_first_not_of(letter, 1) != std::string::npos) {
        return false;
    }
    // The dash is not counted, so "-vvv" raises the level by 3.
    count += static_cast<int>(argument.size()) - 1;
    return true;
}

}  // namespace

bool CdrecordArgs::isBlankType(const std::string& type) {
    static const char* const types[] = {"all",       "disc",   "disk",    "fast",    "minimal", "track",
                                        "unreserve", "trtail", "unclose", "session", "help"};
    for (const char* known : types) {
        if (type == known) return true;
    }
    return false;
}

void CdrecordArgs::parse(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        // A lone dash is a track name. It must be tested first, because flag() would refuse it as
        // an unknown option.
        if (argument == "-") {
            addTrack(argument);
        } else if (argument[0] == '-') {
            if (!flag(argument)) throw new Exception("Bad Option: %s.", argument.c_str());
        } else if (argument.find('=') != std::string::npos && option(argument)) {
            // A known key is taken even when its value contains a slash, as in dev=/tmp/disc.
            continue;
        } else if (argument.find('=') != std::string::npos && argument.find('/') == std::string::npos) {
            // An unknown key is an error unless a slash shows that the argument is a path: "foo=1"
            // throws, and "dir/a=b.iso" becomes a track.
            throw new Exception("Bad Option: %s.", argument.c_str());
        } else {
            addTrack(argument);
        }
    }
}

bool CdrecordArgs::flag(const std::string& a) {
    if (repeated(a, 'v', "-verbose", verbose) || repeated(a, 'V', "-Verbose", scsiVerbose)) return true;
    struct Flag {
        const char* name;
        bool* target;
    };
    // Each name points at the field it sets, and two names may share one field. A plain switch
    // needs only a new row here.
    const Flag table[] = {
        {"-version", &version},
        {"-help", &help},
        {"-scanbus", &scanbus},
        {"-inq", &inquiry},
        {"-prcap", &capabilities},
        {"-atip", &atip},
        {"-toc", &toc},
        {"-msinfo", &msinfo},
        {"-load", &load},
        {"-eject", &eject},
        {"-checkdrive", &checkDrive},
        {"-dummy", &dummy},
        {"-multi", &multi},
        {"-dao", &dao},
        {"-sao", &dao},
        {"-overburn", &overburn},
        {"-waiti", &waitInput},
        {"-text", &text},
        {"-useinfo", &useInfo},
        {"-s", &silent},
        {"-silent", &silent},
    };
    for (const Flag& f : table) {
        if (a == f.name) {
            *f.target = true;
            return true;
        }
    }
    if (a == "-tao") {
        // This undoes an earlier -dao or -sao, so the last of these options decides.
        dao = false;
    } else if (a == "-data" || a == "-audio") {
        audioMode_ = a == "-audio";
        // Remembers that a choice was made; without it addTrack() judges by the file name.
        audioModeSet_ = true;
    } else if (a == "-pad" || a == "-nopad") {
        // Unlike the other track settings, this one stays for all later tracks until the opposite
        // flag comes.
        next_.pad = a == "-pad";
    } else if (a == "-isosize") {
        next_.isoSize = true;
    } else if (a == "-immed" || a == "-force" || a == "-copy" || a == "-nocopy" || a == "-preemp" || a == "-nopreemp") {
        // accepted; they change nothing on a virtual medium
    } else {
        return false;
    }
    return true;
}

// Returns false only for a key it does not know; a known key with a bad value throws.
bool CdrecordArgs::option(const std::string& a) {
    std::string value;
    if (ArgumentValue::keyValue(a, "dev", value)) {
        if (value.empty()) throw new Exception("Bad Option: %s.", a.c_str());
        device = value;
    } else if (ArgumentValue::keyValue(a, "speed", value)) {
        speed = static_cast<int>(ArgumentValue::number(a, value, 0, 999));
    } else if (ArgumentValue::keyValue(a, "gracetime", value)) {
        graceTime = static_cast<int>(ArgumentValue::number(a, value, 0, 999));
    } else if (ArgumentValue::keyValue(a, "blank", value)) {
        // Checking the type here means that blank() in the tool meets known names only.
        if (!isBlankType(value)) throw new Exception("Illegal blanking type '%s'.", value.c_str());
        blank = value;
    } else if (ArgumentValue::keyValue(a, "tsize", value)) {
        next_.size = ArgumentValue::size(a, value);
    } else if (ArgumentValue::keyValue(a, "padsize", value)) {
        next_.padBytes = ArgumentValue::size(a, value);
    } else if (ArgumentValue::keyValue(a, "driveropts", value)) {
        driverOptions(a, value);
    } else if (ArgumentValue::keyValue(a, "fs", value) || ArgumentValue::keyValue(a, "ts", value)) {
        // The value has no further use, but a malformed one still throws.
        ArgumentValue::size(a, value);
    } else if (ArgumentValue::keyValue(a, "timeout", value)) {
        ArgumentValue::number(a, value, 1, 100000);
    } else if (ArgumentValue::keyValue(a, "driver", value)) {
        if (value.empty()) throw new Exception("Bad Option: %s.", a.c_str());
    } else {
        return false;
    }
    return true;
}

void CdrecordArgs::driverOptions(const std::string& argument, const std::string& list) {
    static const char* const known[] = {"burnfree",  "noburnfree",  "forcespeed",    "noforcespeed",
                                        "speedread", "nospeedread", "singlesession", "nosinglesession"};
    std::string::size_type from = 0;
    // The bound includes list.size() so that an empty last item is seen. In "burnfree," the second
    // round starts at 9, the length of the list, finds an empty name and throws; an empty list
    // throws as well.
    while (from <= list.size()) {
        std::string::size_type at = list.find(',', from);
        std::string item = list.substr(from, at == std::string::npos ? std::string::npos : at - from);
        bool ok = false;
        for (const char* name : known) ok = ok || item == name;
        if (!ok) throw new Exception("Illegal driveropts in option: %s.", argument.c_str());
        // Items work from left to right, so "burnfree,noburnfree" ends with the setting off.
        if (item == "burnfree") burnfree = true;
        if (item == "noburnfree") burnfree = false;
        if (at == std::string::npos) break;
        from = at + 1;
    }
}

void CdrecordArgs::addTrack(const std::string& path) {
    // Takes a copy, so later options cannot change a track already listed.
    TrackRequest track = next_;
    track.path = path;
    // An explicit -audio or -data beats the file name. Only the two spellings of each ending are
    // known, so "a.Wav" counts as data.
    track.audio = audioModeSet_ ? audioMode_
                                : TextMatch::endsWith(path, ".wav") || TextMatch::endsWith(path, ".WAV") ||
                                      TextMatch::endsWith(path, ".au") || TextMatch::endsWith(path, ".AU");
    tracks.push_back(track);
    // tsize=, padsize= and -isosize apply to one track; -pad stays in force.
    next_.size = -1;
    next_.padBytes = 0;
    next_.isoSize = false;
}

// The order of the tests is the ranking. With -eject and a track file the answer is Write, and the
// tool opens the tray when it is done; -eject leads to an action of its own only when nothing
// above it applies.
CdrecordArgs::Action CdrecordArgs::action() const {
    if (version) return Action::Version;
    if (help) return Action::Help;
    if (scanbus) return Action::Scanbus;
    // This must stand before the general blank test, which would otherwise take "help" as a type
    // to blank with.
    if (blank == "help") return Action::BlankHelp;
    if (inquiry) return Action::Inquiry;
    if (capabilities) return Action::Capabilities;
    if (atip) return Action::Atip;
    if (toc) return Action::Toc;
    if (msinfo) return Action::MultiSession;
    if (load) return Action::Load;
    if (!blank.empty()) return Action::Blank;
    if (!tracks.empty()) return Action::Write;
    if (eject) return Action::Eject;
    if (checkDrive) return Action::CheckDrive;
    return Action::None;
}
