// SPDX-License-Identifier: GPL-2.0-or-later
#include "TreeUpload.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ClientConnection.h"
#include "Progress.h"
#include "core/UniqueFd.h"

namespace {

// Collects a file or directory tree into a list of entries and sends them to the server as
// commands with the file bytes behind them. scan walks the tree, with useOfLink and keptTarget
// deciding about symbolic links; commandLine puts an entry into the protocol's form. checkLines
// needs no connection, so it can refuse a name before anything goes out. send fills one buffer,
// which flush empties, and matches replies to entries purely by their order. Failures leave as
// ClientError, while entries left out of the tree get a message on stderr.
void check(const ClientConnection::Reply& reply, const std::string& what) {
    if (!reply.ok()) throw ClientError(what + ": " + reply.final);
}

}  // namespace

std::string TreeUpload::encode(const std::string& name) {
    std::string out;
    char escape[8];
    // unsigned matters: a signed char would be negative for the bytes of a UTF-8 letter and fall
    // under the test for control characters. As it is, those bytes pass unchanged.
    for (unsigned char c : name) {
        // Blanks separate the arguments of a command and a newline ends it, so neither may appear
        // in a name; % is escaped to keep the escapes unambiguous. "a b%" becomes "a%20b%25".
        if (c < 33 || c == 127 || c == '%') {
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string TreeUpload::baseName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "/a/b/" has lost its last slash by now and gives "b"; "/" keeps its only one and gives "".
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<TreeUpload::Entry> TreeUpload::scan(const std::string& root, const std::string& prefix, Links links) {
    struct stat st;
    // stat follows links, so a root that is itself a link is read as what it points to, whatever
    // links says.
    if (::stat(root.c_str(), &st) != 0) throw ClientError("cannot read " + root);
    Walk walk{links, "", {}, {}};
    if (!S_ISDIR(st.st_mode)) {
        // Without a prefix the name is the last component; for a root without a slash, npos + 1 is
        // 0 and the whole text is used.
        walk.entries.push_back({root, prefix.empty() ? root.substr(root.rfind('/') + 1) : prefix, false,
                                static_cast<long long>(st.st_size), st.st_mode & 07777u,
                                static_cast<long long>(st.st_mtime)});
        return walk.entries;
    }
    char real[PATH_MAX];
    // Links are compared with this path after realpath has resolved them, so the root must be
    // resolved as well.
    walk.root = ::realpath(root.c_str(), real) != nullptr ? real : root;
    scanDirectory(root, prefix, walk);
    return walk.entries;
}

TreeUpload::LinkUse TreeUpload::useOfLink(const std::string& path, const std::string& dir, const Walk& walk,
                                          std::string& target) {
    char real[PATH_MAX];
    // Fails for a link whose target is missing, and also for links that lead round in a circle.
    if (::realpath(path.c_str(), real) == nullptr) {
        std::fprintf(stderr, "spindrake-client: left out (a symbolic link to nothing): %s\n", path.c_str());
        return LinkUse::LEAVE_OUT;
    }
    std::string resolved = real;
    // The slash is part of the comparison, so that /tree2 does not count as inside /tree.
    bool inside = resolved == walk.root || resolved.compare(0, walk.root.size() + 1, walk.root + "/") == 0;
    if (walk.links == Links::FOLLOW_ALL || (inside && walk.links == Links::FOLLOW_INSIDE)) return LinkUse::FOLLOW;
    char realDir[PATH_MAX];
    // The link's directory is resolved because keptTarget compares it with walk.root, which is a
    // resolved path.
    if (inside && walk.links == Links::KEEP_INSIDE && ::realpath(dir.c_str(), realDir) != nullptr) {
        target = keptTarget(path, realDir, resolved, walk);
        if (!target.empty()) return LinkUse::KEEP;
    }
    if (inside)
        std::fprintf(stderr,
                     "spindrake-client: left out (a symbolic link; a disc without Rock Ridge holds no links, "
                     "--follow-links burns what it points to): %s\n",
                     path.c_str());
    else
        std::fprintf(stderr,
                     "spindrake-client: left out (a symbolic link out of the tree; --follow-links=all burns what "
                     "it points to): %s\n",
                     path.c_str());
    return LinkUse::LEAVE_OUT;
}

namespace {

// The components of a path below root ("" for root itself).
std::vector<std::string> componentsBelow(const std::string& path, const std::string& root) {
    std::vector<std::string> parts;
    // Only the lengths are compared: the caller must pass a path that lies below root.
    std::string rest = path.size() > root.size() ? path.substr(root.size() + 1) : "";
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t slash = rest.find('/', pos);
        size_t end = slash == std::string::npos ? rest.size() : slash;
        // Doubled slashes give empty components, which are skipped.
        if (end > pos) parts.push_back(rest.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

}  // namespace

// Gives the target text to store for a link that stays a link. A relative target that never climbs
// above the top is kept as written; any other is replaced by a relative way from the link's
// directory to the resolved file. In directory a, "../../tree/x" climbs too far and becomes "../x"
// if it resolves to x at the top. An empty result means the link could not be read.
std::string TreeUpload::keptTarget(const std::string& path, const std::string& dir, const std::string& real,
                                   const Walk& walk) {
    char text[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), text, sizeof text - 1);
    if (n <= 0) return "";
    // readlink writes no terminating zero, so the length has to come from n.
    std::string own(text, static_cast<size_t>(n));
    std::vector<std::string> from = componentsBelow(dir, walk.root);
    if (own[0] != '/') {
        // read as the disc's reader will: from the link's directory, never
        // above the tree's top
        std::vector<std::string> at = from;
        bool leaves = false;
        for (const std::string& part : componentsBelow("/" + own, "")) {
            if (part == ".") continue;
            if (part != "..") {
                at.push_back(part);
            } else if (at.empty()) {
                leaves = true;
                break;
            } else {
                at.pop_back();
            }
        }
        if (!leaves) return own;
    }
    // The shared leading directories drop out, each one left in from becomes "..", and the rest of
    // to follows. From a/b to a/c/f that gives "../c/f".
    std::vector<std::string> to = componentsBelow(real, walk.root);
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
    std::string way;
    for (size_t i = common; i < from.size(); ++i) way += way.empty() ? ".." : "/..";
    for (size_t i = common; i < to.size(); ++i) way += (way.empty() ? "" : "/") + to[i];
    // Nothing is left when the link points to its own directory.
    return way.empty() ? "." : way;
}

void TreeUpload::scanDirectory(const std::string& dir, const std::string& name, Walk& walk) {
    struct stat own;
    bool known = ::stat(dir.c_str(), &own) == 0;
    // Device and inode identify a directory under whatever path it is reached. It is noted before
    // its children are visited, so a followed link back to a parent ends here instead of recursing
    // forever.
    if (known &&
        !walk.seen.insert({static_cast<unsigned long>(own.st_dev), static_cast<unsigned long>(own.st_ino)}).second) {
        std::fprintf(stderr, "spindrake-client: left out (a directory reached a second time through a link): %s\n",
                     dir.c_str());
        return;
    }
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) throw ClientError("cannot read the directory " + dir);
    // The names are gathered and the directory closed before any recursion, so a deep tree does
    // not hold one descriptor open per level.
    std::vector<std::string> children;
    while (struct dirent* entry = ::readdir(d)) {
        std::string child = entry->d_name;
        if (child != "." && child != "..") children.push_back(child);
    }
    ::closedir(d);
    for (const std::string& child : children) {
        std::string path = dir + "/" + child;
        std::string childName = name.empty() ? child : name + "/" + child;
        struct stat st;
        // lstat shows the link itself, where stat would show its target. An entry that cannot be
        // examined, such as one removed meanwhile, is passed over without a message.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            std::string target;
            LinkUse use = useOfLink(path, dir, walk, target);
            if (use == LinkUse::KEEP) walk.entries.push_back({path, childName, false, 0, 0, 0, target});
            // For a followed link, stat replaces the link's data with the target's, and the tests
            // below then treat it as an ordinary file or directory.
            if (use != LinkUse::FOLLOW || ::stat(path.c_str(), &st) != 0) continue;
        }
        if (S_ISDIR(st.st_mode))
            scanDirectory(path, childName, walk);
        else if (S_ISREG(st.st_mode))
            walk.entries.push_back({path, childName, false, static_cast<long long>(st.st_size), st.st_mode & 07777u,
                                    static_cast<long long>(st.st_mtime)});
        else
            std::fprintf(stderr, "spindrake-client: left out (not a regular file): %s\n", path.c_str());
    }
    // A directory is listed after everything in it, and send keeps that order. The top has no
    // entry of its own when its name is empty.
    if (!name.empty() && known)
        walk.entries.push_back({dir, name, true, 0, own.st_mode & 07777u, static_cast<long long>(own.st_mtime)});
}

std::string TreeUpload::commandLine(const Entry& entry) {
    // Links are tested first because their entries have directory set to false and would otherwise
    // go out as files.
    if (!entry.linkTarget.empty()) return "putLink " + encode(entry.name) + " " + encode(entry.linkTarget) + "\n";
    char numbers[80];
    if (entry.directory)
        std::snprintf(numbers, sizeof numbers, " %o %lld\n", entry.mode, entry.mtime);
    else
        std::snprintf(numbers, sizeof numbers, " %lld %o %lld\n", entry.size, entry.mode, entry.mtime);
    // The mode is written in octal: a file "a b" of 1200 bytes gives "putFile a%20b 1200 644 " and
    // then its time and a newline.
    return (entry.directory ? "mkdir " : "putFile ") + encode(entry.name) + numbers;
}

void TreeUpload::checkLines(const std::vector<Entry>& entries) {
    // Measures the escaped line, in which an escaped byte counts as three; the 1 taken off is the
    // newline.
    for (const Entry& entry : entries)
        if (commandLine(entry).size() - 1 > ClientConnection::kMaxLine)
            throw ClientError("the name is too long for the server (a command line holds at most " +
                              std::to_string(ClientConnection::kMaxLine) + " bytes), nothing was sent: " + entry.name);
}

void TreeUpload::send(ClientConnection& connection, const std::vector<Entry>& entries, Progress& progress) {
    // The server answers in order, so the commands go out without waiting
    // for each answer; a bounded number in flight keeps the answers few
    // enough that neither side ever blocks on the other.
    std::string out;
    out.reserve(2 * kBlock);
    std::deque<const Entry*> inFlight;
    // Flushing comes first: the awaited reply may belong to a command still in the buffer, and
    // reading would then wait forever. The reply belongs to the front entry, and a refusal throws
    // under that entry's name. Directories and links count in fileDone as well as files.
    auto settleOldest = [&] {
        flush(connection, out);
        check(connection.readReply(), inFlight.front()->name);
        progress.fileDone(inFlight.front()->name);
        inFlight.pop_front();
    };
    for (const Entry& entry : entries) {
        // At the limit, replies are read until half are left, so settling happens in batches and
        // not once per entry.
        if (inFlight.size() >= kInFlight)
            while (inFlight.size() > kInFlight / 2) settleOldest();
        if (entry.directory || !entry.linkTarget.empty()) {
            out += commandLine(entry);
        } else {
            appendFile(connection, out, entry, progress);
        }
        // Stores a pointer, so entries must stay unchanged until the last reply is read.
        inFlight.push_back(&entry);
        if (out.size() >= kBlock) flush(connection, out);
    }
    while (!inFlight.empty()) settleOldest();
}

void TreeUpload::flush(ClientConnection& connection, std::string& out) {
    if (out.empty()) return;
    connection.sendBytes(out.data(), out.size());
    out.clear();
}

void TreeUpload::appendFile(ClientConnection& connection, std::string& out, const Entry& entry, Progress& progress) {
    // Opened before the command line is added, so a file that cannot be opened is never announced.
    UniqueFd fd(::open(entry.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) throw ClientError("cannot read " + entry.path);
    // the command line travels with the data, small files many to a write
    size_t start = out.size();
    out += commandLine(entry);
    // The announced size rules: a file that has grown since the scan is sent only up to it, and an
    // empty one is just its command line.
    long long left = entry.size;
    while (left > 0) {
        size_t want = static_cast<size_t>(std::min<long long>(left, kBlock));
        size_t old = out.size();
        // Makes room to read straight into the buffer; after a short read the resize below cuts
        // off the unused part.
        out.resize(old + want);
        ssize_t n = ::read(fd.get(), &out[old], want);
        if (n <= 0) {
            // The server waits for the announced bytes: the files before
            // this one go, and the connection ends inside this upload, so
            // the server drops it instead of storing a filled-up file.
            out.resize(start);
            flush(connection, out);
            throw ClientError(entry.path + (n == 0 ? " shrank while it was sent" : " could not be read to its end") +
                              "; it is not stored");
        }
        out.resize(old + static_cast<size_t>(n));
        left -= n;
        // Counts bytes as they enter the buffer, which is slightly before they are sent.
        progress.add(n);
        if (out.size() >= kBlock) {
            flush(connection, out);
            // The command line has gone out with the flush, so whatever the buffer holds from now
            // on is data of this file and can be dropped from 0 on failure.
            start = 0;
        }
    }
}
