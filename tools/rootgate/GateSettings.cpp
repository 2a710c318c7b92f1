// SPDX-License-Identifier: GPL-2.0-or-later
#include "GateSettings.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HelperError.h"
#include "SmallFile.h"
#include "core/UniqueFd.h"

namespace {

// Reads "key = value" lines over compiled-in defaults and refuses whatever it does not understand.
// load builds the object first, because the test root decides both the path and the expected
// owner; readFile then opens, checks and reads the file through one descriptor and hands its text
// to parse, which fromText calls directly. A field is replaced only by a value that passes
// validName, and a later line for the same key wins over an earlier one.
constexpr size_t kMaxFileSize = 65536;

// The carriage return counts as blank, so lines ending in CR LF parse like others.
std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

}  // namespace

GateSettings::GateSettings(std::string testRoot)
    : testRoot_(std::move(testRoot)), daemonUser_(SPINDRAKE_DAEMON_USER), pamService_(SPINDRAKE_PAM_SERVICE) {}

GateSettings GateSettings::load(const std::string& testRoot) {
    GateSettings settings(testRoot);
    settings.readFile(settings.systemPath(SPINDRAKE_HELPER_CONFIG));
    return settings;
}

GateSettings GateSettings::fromText(const std::string& text, const std::string& source) {
    GateSettings settings("");
    settings.parse(text, source);
    return settings;
}

std::string GateSettings::pamConfDir() const {
    return testMode() ? systemPath("/etc/pam.d") : "";
}

void GateSettings::readFile(const std::string& path) {
    // O_NOFOLLOW makes a link as the last component fail, and O_NONBLOCK keeps a FIFO from hanging
    // the open before the type check can refuse it.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        // Only a missing file means the defaults; any other error ends the run, so that an
        // unreadable file is not silently ignored.
        if (errno == ENOENT) return;
        throw HelperError::fromErrno(HelperError::kRefused, "cannot read the settings " + path);
    }
    struct stat st;
    // Examines the open descriptor, not the path, so the file checked is the file read.
    if (fstat(fd.get(), &st) != 0)
        throw HelperError::fromErrno(HelperError::kRefused, "cannot examine the settings " + path);
    uid_t trustedOwner = testMode() ? getuid() : 0;
    if (!S_ISREG(st.st_mode) || st.st_uid != trustedOwner || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw HelperError(HelperError::kRefused, "the settings " + path + " must be a regular file owned by " +
                                                     (testMode() ? "the real user" : "root") +
                                                     " and writable by nobody else");
    std::optional<std::string> text = SmallFile::readAll(fd.get(), kMaxFileSize);
    if (!text) throw HelperError(HelperError::kRefused, "cannot read the settings " + path);
    parse(*text, path);
}

void GateSettings::parse(const std::string& text, const std::string& source) {
    size_t start = 0;
    for (int lineNo = 1; start < text.size(); ++lineNo) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // For a last line without a newline this lands one past the end, which stops the loop:
        // "a=b" has size 3, so start becomes 4.
        start = end + 1;
        // Without a "#" find returns npos and substr keeps the whole line. A "#" cuts the line
        // wherever it stands, so no value can contain one.
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        std::string where = source + " line " + std::to_string(lineNo);
        size_t equals = line.find('=');
        if (equals == std::string::npos) throw HelperError(HelperError::kRefused, where + ": expected \"key = value\"");
        std::string key = trimmed(line.substr(0, equals));
        std::string value = trimmed(line.substr(equals + 1));
        // A known key with a bad value fails its own test and falls through to the same refusal as
        // an unknown key.
        if (key == "daemonUser" && validName(value, 32))
            daemonUser_ = value;
        else if (key == "pamService" && validName(value, 64))
            pamService_ = value;
        else
            throw HelperError(HelperError::kRefused, where + ": unknown key or bad value \"" + key + "\"");
    }
}

bool GateSettings::validName(const std::string& name, size_t maxLength) {
    // Refusing a leading dot rules out "." and "..", and as "/" is not among the characters below,
    // a name cannot lead out of a directory when used as a file name in it.
    if (name.empty() || name.size() > maxLength || name[0] == '-' || name[0] == '.') return false;
    for (char c : name) {
        // The ranges are spelled out so that the result does not depend on the locale, as isalnum
        // would.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.';
        if (!ok) return false;
    }
    return true;
}
