// SPDX-License-Identifier: GPL-2.0-or-later
#include "drive/DriveState.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "core/Exception.h"

namespace {

// Converts a drive's state between key=value text and typed fields, and answers questions about
// the medium's layout. parse() feeds each line to set(), which picks a checking helper for the
// key, and then runs validate() for the rules that need several fields at once; format() writes
// the same keys back. The layout queries take the last entry of tracks as the newest, so they
// depend on the session and block order that validate() enforces. set() checks single values only,
// so whoever changes fields one by one has to validate afterwards.
long parseNumber(const std::string& key, const std::string& value, long min, long max) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
        throw new Exception("bad value '%s' for '%s': a number is expected", value.c_str(), key.c_str());
    }
    // strtol() reports overflow only through errno and never clears it, so a stale value would
    // reject a good number. The digits-only test above has already excluded signs, blanks and
    // trailing text, which is why no end pointer is needed.
    errno = 0;
    long number = std::strtol(value.c_str(), nullptr, 10);
    if (errno != 0 || number < min || number > max) {
        throw new Exception("bad value '%s' for '%s': %ld to %ld expected", value.c_str(), key.c_str(), min, max);
    }
    return number;
}

int parseCount(const std::string& key, const std::string& value) {
    return static_cast<int>(parseNumber(key, value, 0, 1000000));
}

bool parseFlag(const std::string& key, const std::string& value) {
    if (value == "yes" || value == "1" || value == "true" || value == "on") return true;
    if (value == "no" || value == "0" || value == "false" || value == "off") return false;
    throw new Exception("bad value '%s' for '%s': yes or no expected", value.c_str(), key.c_str());
}

// Inquiry texts are printed between single quotes and parsed by them.
std::string parseIdentity(const std::string& key, const std::string& value, size_t maxLength) {
    if (value.empty() || value.size() > maxLength) {
        throw new Exception("bad value '%s' for '%s': 1 to %zu characters expected", value.c_str(), key.c_str(),
                            maxLength);
    }
    for (char c : value) {
        // Where char is signed, bytes above 0x7f are negative and fail the first comparison; where
        // it is unsigned, they fail the second. Non-ASCII text is refused either way.
        if (c < 0x20 || c > 0x7e || c == '\'') {
            throw new Exception("bad value '%s' for '%s': printable characters other than ' expected", value.c_str(),
                                key.c_str());
        }
    }
    return value;
}

// A null result means "no medium" and comes back only when allowNone is set; an unknown name
// throws instead. Without allowNone, "none" is looked up like any other name and ends in the
// error.
const MediumType* parseMedium(const std::string& key, const std::string& value, bool allowNone) {
    if (allowNone && (value == "none" || value == "off")) return nullptr;
    const MediumType* type = MediumType::find(value);
    if (type == nullptr) {
        throw new Exception("bad value '%s' for '%s': one of %s%s expected", value.c_str(), key.c_str(),
                            allowNone ? "none, " : "", MediumType::names().c_str());
    }
    return type;
}

// Empty text gives no parts at all, but empty pieces inside or at the end are kept: "a,,b" gives
// three parts and "a," gives two. A stray separator in a list therefore reaches the item parser
// and is rejected there.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    std::string::size_type from = 0;
    while (true) {
        std::string::size_type at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return parts;
}

const char* yesNo(bool flag) {
    return flag ? "yes" : "no";
}

}  // namespace

void DriveState::set(const std::string& key, const std::string& value) {
    if (key == "vendor")
        vendor = parseIdentity(key, value, 8);
    else if (key == "model")
        model = parseIdentity(key, value, 16);
    else if (key == "revision")
        revision = parseIdentity(key, value, 4);
    else if (key == "writes") {
        // The list is built aside and assigned at the end, so a bad or repeated name leaves the
        // old one in place. An empty value gives an empty list: a drive that writes nothing.
        std::vector<std::string> list;
        for (const std::string& name : split(value, ',')) {
            const MediumType* type = parseMedium(key, name, false);
            for (const std::string& seen : list) {
                if (seen == type->name) throw new Exception("'%s' is listed twice in 'writes'", type->name);
            }
            list.push_back(type->name);
        }
        writes = list;
    } else if (key == "readsDVD")
        readsDVD = parseFlag(key, value);
    else if (key == "burnfree")
        burnfree = parseFlag(key, value);
    else if (key == "cdSpeed")
        cdSpeed = static_cast<int>(parseNumber(key, value, 1, 99));
    else if (key == "dvdSpeed")
        dvdSpeed = static_cast<int>(parseNumber(key, value, 1, 99));
    else if (key == "tray") {
        if (value != "open" && value != "closed") {
            throw new Exception("bad value '%s' for 'tray': open or closed expected", value.c_str());
        }
        trayOpen = value == "open";
    } else if (key == "medium")
        medium = parseMedium(key, value, true);
    else if (key == "capacity")
        capacity = parseNumber(key, value, 0, 100000000);
    else if (key == "erasable")
        erasable = parseFlag(key, value);
    else if (key == "closed")
        closed = parseFlag(key, value);
    else if (key == "formatted")
        formatted = parseFlag(key, value);
    else if (key == "tracks")
        setTracks(value);
    else if (key == "autoload") {
        // "keep" is no medium name and has to be caught before parseMedium() sees it. Both fields
        // are set together, so a named medium and "keep" are never on at once.
        autoloadKeep = value == "keep";
        autoload = autoloadKeep ? nullptr : parseMedium(key, value, true);
    } else if (key == "failOpen")
        failOpen = parseCount(key, value);
    else if (key == "failRead")
        failRead = parseCount(key, value);
    else if (key == "quietExit")
        quietExit = static_cast<int>(parseNumber(key, value, 0, 255));
    else if (key == "stall")
        stall = parseCount(key, value);
    else if (key == "stallAfter")
        stallAfter = static_cast<int>(parseNumber(key, value, 0, 100000));
    else if (key == "failPowerCalibration")
        failPowerCalibration = parseCount(key, value);
    else if (key == "failNoSuchDevice")
        failNoSuchDevice = parseCount(key, value);
    else if (key == "notReadyPolls")
        notReadyPolls = parseCount(key, value);
    else if (key == "failWriteSense")
        failWriteSense = parseCount(key, value);
    else if (key == "failReloadDisk")
        failReloadDisk = parseCount(key, value);
    else if (key == "mayNotFit")
        mayNotFit = parseFlag(key, value);
    else if (key == "slowWriteMs")
        slowWriteMs = static_cast<int>(parseNumber(key, value, 0, 60000));
    else if (key == "holdFixation") {
        // An empty value is accepted because format() writes the key even when no path is set, and
        // that line must parse again.
        if (!value.empty() && value[0] != '/')
            throw new Exception("bad value '%s' for 'holdFixation': an absolute path expected", value.c_str());
        holdFixation = value;
    }
    else
        throw new Exception("unknown key '%s'", key.c_str());
}

// tracks=SESSION:KIND:START+SIZE,...  for example 1:data:0+185,2:data:11585+184
void DriveState::setTracks(const std::string& value) {
    // Collected aside like the "writes" list: one bad item leaves the existing tracks untouched.
    // Order and overlap are not looked at here, since the capacity may come on a later line.
    std::vector<Track> list;
    for (const std::string& item : split(value, ',')) {
        std::vector<std::string> fields = split(item, ':');
        // A wrong number of fields and a missing '+' both end up as npos, so one test below covers
        // them. For "2:data:11585+184" the third field is "11585+184" and plus is 5, which gives
        // start 11585 and size 184.
        std::string::size_type plus = fields.size() == 3 ? fields[2].find('+') : std::string::npos;
        if (plus == std::string::npos || (fields[1] != "data" && fields[1] != "audio")) {
            throw new Exception("bad track '%s': SESSION:data|audio:START+SIZE expected", item.c_str());
        }
        Track track;
        track.session = static_cast<int>(parseNumber("tracks", fields[0], 1, 99));
        track.audio = fields[1] == "audio";
        track.start = parseNumber("tracks", fields[2].substr(0, plus), 0, 100000000);
        track.size = parseNumber("tracks", fields[2].substr(plus + 1), 1, 100000000);
        list.push_back(track);
    }
    tracks = list;
}

std::string DriveState::tracksText() const {
    std::ostringstream text;
    for (size_t i = 0; i < tracks.size(); i++) {
        const Track& t = tracks[i];
        if (i > 0) text << ',';
        text << t.session << ':' << (t.audio ? "audio" : "data") << ':' << t.start << '+' << t.size;
    }
    return text.str();
}

// Walks the tracks once, carrying the session and end block of the previous one. Sessions may
// repeat or rise by one, and blocks may not go backwards; sessionCount(), lastSessionStart() and
// endOfData() rely on exactly this.
void DriveState::validate() const {
    if (medium == nullptr) {
        if (!tracks.empty()) throw new Exception("tracks are listed but there is no medium");
        return;
    }
    if (capacity < 1) throw new Exception("a medium needs a capacity of at least one block");
    int session = 0;
    long end = 0;
    for (const Track& track : tracks) {
        if (track.session != session && track.session != session + 1) {
            throw new Exception("track of session %d follows session %d", track.session, session);
        }
        // end is the first block after the previous track, so a track may start right there; gaps
        // are allowed.
        if (track.start < end) throw new Exception("track at block %ld overlaps the one before", track.start);
        // The limit includes the overburn margin: a capacity of 359849 allows 17992 more blocks,
        // so a track may end at 377841 at the latest.
        if (track.end() > physicalLimit()) {
            throw new Exception("track at block %ld ends beyond the medium's capacity", track.start);
        }
        session = track.session;
        end = track.end();
    }
    // A first track in session 2 or higher already fails in the loop, which starts from session 0.
    // What is left to catch here is a first track numbered 0.
    if (!tracks.empty() && tracks.front().session != 1) throw new Exception("the first track must be in session 1");
}

// Everything is read into a fresh state that replaces this one only after validation, so a failed
// parse changes nothing. Keys absent from the text get their defaults, not the values held before.
void DriveState::parse(const std::string& text, const std::string& source) {
    DriveState fresh;
    std::vector<std::string> seen;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    try {
        while (std::getline(lines, line)) {
            number++;
            if (line.empty() || line[0] == '#') continue;
            std::string::size_type equals = line.find('=');
            if (equals == std::string::npos) throw new Exception("'key=value' expected");
            std::string key = line.substr(0, equals);
            for (const std::string& other : seen) {
                if (other == key) throw new Exception("'%s' is given twice", key.c_str());
            }
            seen.push_back(key);
            fresh.set(key, line.substr(equals + 1));
        }
        // The cross-key rules belong to no single line; zero makes the handler below leave the
        // line number out.
        number = 0;
        fresh.validate();
    } catch (Exception* e) {
        // The caught exception stays owned until the new one has been built from its message.
        ExceptionPtr owned(e);
        if (number > 0) {
            throw new Exception("corrupt state file %s: line %d: %s", source.c_str(), number, e->message());
        }
        throw new Exception("corrupt state file %s: %s", source.c_str(), e->message());
    }
    *this = fresh;
}

// Each key written here has to be known to set(), and each value acceptable to it, or the next
// parse() fails. A new field therefore needs a line here as well as a branch there.
std::string DriveState::format() const {
    std::ostringstream text;
    std::string writeList;
    for (const std::string& name : writes) writeList += (writeList.empty() ? "" : ",") + name;
    text << "# Virtual drive state; the disc file lies beside this file.\n"
         << "vendor=" << vendor << "\nmodel=" << model << "\nrevision=" << revision << "\n"
         << "writes=" << writeList << "\nreadsDVD=" << yesNo(readsDVD) << "\nburnfree=" << yesNo(burnfree) << "\n"
         << "cdSpeed=" << cdSpeed << "\ndvdSpeed=" << dvdSpeed << "\n"
         << "tray=" << (trayOpen ? "open" : "closed") << "\n"
         << "medium=" << (medium != nullptr ? medium->name : "none") << "\ncapacity=" << capacity << "\n"
         << "erasable=" << yesNo(erasable) << "\nclosed=" << yesNo(closed) << "\nformatted=" << yesNo(formatted)
         << "\ntracks=" << tracksText() << "\n"
         << "autoload="
         << (autoloadKeep          ? "keep"
             : autoload != nullptr ? autoload->name
                                   : "off")
         << "\n"
         << "failPowerCalibration=" << failPowerCalibration << "\nfailNoSuchDevice=" << failNoSuchDevice << "\n"
         << "notReadyPolls=" << notReadyPolls << "\nfailWriteSense=" << failWriteSense << "\n"
         << "failReloadDisk=" << failReloadDisk << "\nfailOpen=" << failOpen << "\nfailRead=" << failRead
         << "\nquietExit=" << quietExit << "\nstall=" << stall << "\nstallAfter=" << stallAfter << "\n"
         << "mayNotFit=" << yesNo(mayNotFit) << "\nslowWriteMs=" << slowWriteMs << "\n"
         << "holdFixation=" << holdFixation << "\n";
    return text.str();
}

bool DriveState::canWrite(const MediumType* type) const {
    for (const std::string& name : writes) {
        if (type != nullptr && name == type->name) return true;
    }
    return false;
}

// The last track carries the highest session number because the numbers never fall along the list.
int DriveState::sessionCount() const {
    return tracks.empty() ? 0 : tracks.back().session;
}

// Returns the first track of the newest session, not the last one: with sessions 1, 2, 2 it is the
// second track's start. A blank medium gives 0.
long DriveState::lastSessionStart() const {
    for (const Track& track : tracks) {
        if (track.session == sessionCount()) return track.start;
    }
    return 0;
}

long DriveState::endOfData() const {
    return tracks.empty() ? 0 : tracks.back().end();
}

// DVDs continue at the next multiple of 16 blocks: data ending at 185 gives (185 + 15) / 16 * 16 =
// 192, and 192 stays 192. CDs leave the session gap instead, so 185 leads to 11585.
long DriveState::nextWritable() const {
    if (tracks.empty()) return 0;
    if (medium != nullptr && medium->dvd) return (endOfData() + 15) / 16 * 16;
    return endOfData() + kSessionGap;
}

// The table marks DVD-RW as not overwritable because that depends on its formatting, so the type
// flag alone would give the wrong answer for a formatted one.
bool DriveState::overwritable() const {
    if (medium == nullptr) return false;
    return medium->overwritable || (isDvdRw() && formatted);
}

bool DriveState::isDvdRw() const {
    return medium != nullptr && std::string(medium->name) == "DVD-RW";
}

const char* DriveState::profileName() const {
    if (medium == nullptr) return "";
    return isDvdRw() && formatted ? "13h, DVD-RW Restricted Overwrite" : medium->mediaInfoName;
}

// Requires a type, as it is dereferenced without a check. A capacity of zero or less selects the
// default. The tray and the fault switches stay as they are; the caller deals with those.
void DriveState::insert(const MediumType* type, long blocks) {
    medium = type;
    capacity = blocks > 0 ? blocks : type->defaultCapacity;
    erasable = type->erasable;
    closed = false;
    formatted = false;
    tracks.clear();
}

// Identity, speeds, tray and medium are left alone. A new switch has to be reset here too, or it
// would travel along with a medium that is taken out.
void DriveState::clearSwitches() {
    autoload = nullptr;
    autoloadKeep = false;
    failPowerCalibration = failNoSuchDevice = notReadyPolls = failWriteSense = failReloadDisk = 0;
    failOpen = failRead = quietExit = stall = stallAfter = 0;
    mayNotFit = false;
    slowWriteMs = 0;
    holdFixation.clear();
}

// The tracks must go together with the medium, since validate() refuses tracks without one.
void DriveState::removeMedium() {
    medium = nullptr;
    capacity = 0;
    erasable = false;
    closed = false;
    formatted = false;
    tracks.clear();
}
