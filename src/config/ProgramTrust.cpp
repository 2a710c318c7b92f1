// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/ProgramTrust.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/RootConfigFile.h"
#include "core/Exception.h"

namespace {

// Counted over the whole walk, so links that point at each other end in a refusal instead of an
// endless loop.
constexpr int kMaxLinks = 40;

bool trustedOwner(const struct stat& st) {
    return st.st_uid == 0 || st.st_uid == RootConfigFile::trustedOwner();
}

std::string modeText(const struct stat& st) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

// The components of path, in order ("." and empty ones dropped).
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t pos = 0;
    // A ".." is kept, because its meaning depends on the links before it: "/usr//./bin/../lib"
    // gives usr, bin, "..", lib.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        size_t end = slash == std::string::npos ? path.size() : slash;
        std::string part = path.substr(pos, end - pos);
        if (!part.empty() && part != ".") parts.push_back(part);
        pos = end + 1;
    }
    return parts;
}

std::string parentOf(const std::string& dir) {
    size_t slash = dir.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

std::string joined(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// A directory entered on the way.
std::string directoryProblem(const std::string& dir, const struct stat& st) {
    if (!trustedOwner(st)) return dir + " does not belong to root";
    bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // Mode 1777 passes thanks to the sticky bit, 0775 does not.
    if (othersWrite && (st.st_mode & S_ISVTX) == 0)
        return dir + " is writable by group or others (mode " + modeText(st) + ")";
    return "";
}

}  // namespace

// Walks the path one component at a time, as the kernel would resolve it, with pending holding the
// components still to come and dir the directory reached so far. Each entry is judged by lstat
// before it is entered or followed, and the first fault ends the walk.
std::string ProgramTrust::problem(const std::string& path) {
    if (path.empty()) return "no program named";
    std::string start = "/";
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return "the current directory cannot be examined";
        start = cwd;
    }
    // The walk starts at the root, so that the directories of a relative
    // start are examined too.
    std::vector<std::string> pending = components(start);
    std::vector<std::string> rest = components(path);
    pending.insert(pending.end(), rest.begin(), rest.end());
    std::string dir = "/";
    struct stat st;
    if (::lstat("/", &st) != 0) return "/ cannot be examined";
    std::string fault = directoryProblem("/", st);
    if (!fault.empty()) return fault;
    int links = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        const std::string& name = pending[i];
        // dir is made up of real directories only, links having been replaced by their targets, so
        // cutting off its last name gives the true parent. That parent was examined on the way
        // down.
        if (name == "..") {
            dir = parentOf(dir);
            continue;
        }
        std::string entry = joined(dir, name);
        if (::lstat(entry.c_str(), &st) != 0) return errno == ENOENT ? "" : entry + " cannot be examined";
        // This comes before the link branch, so the owner of a link itself is judged as well as
        // that of its target.
        if (!trustedOwner(st)) return entry + " does not belong to root";
        bool last = i + 1 == pending.size();
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return entry + ": too many symbolic links";
            // readlink adds no terminating null; the text is built from the length it returns.
            std::vector<char> target(static_cast<size_t>(PATH_MAX) + 1);
            ssize_t n = ::readlink(entry.c_str(), target.data(), target.size() - 1);
            if (n < 0) return entry + " cannot be examined";
            std::string text(target.data(), static_cast<size_t>(n));
            std::vector<std::string> more = components(text);
            // The link is replaced by its target's components, followed by what came after it.
            // With /usr/bin/mk pointing to ../lib/mk, pending becomes "..", lib, mk while dir
            // stays /usr/bin, so the walk goes on to /usr/lib/mk.
            more.insert(more.end(), pending.begin() + static_cast<long>(i) + 1, pending.end());
            pending.assign(more.begin(), more.end());
            // An absolute target starts again at the root; a relative one goes on from the
            // directory holding the link.
            if (!text.empty() && text[0] == '/') dir = "/";
            // The loop's increment wraps this to 0, the start of the new list.
            i = static_cast<size_t>(-1);
            continue;
        }
        if (S_ISDIR(st.st_mode) && !last) {
            fault = directoryProblem(entry, st);
            if (!fault.empty()) return fault;
            dir = entry;
            continue;
        }
        if (!last) return entry + " is not a directory";
        if (!S_ISREG(st.st_mode)) return entry + " is not a regular file";
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return entry + " is writable by group or others (mode " + modeText(st) + ")";
    }
    return "";
}

void ProgramTrust::require(const std::string& path) {
    std::string fault = problem(path);
    if (!fault.empty()) throw new Exception("The program %s is not trusted: %s", path.c_str(), fault.c_str());
}
