// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/SessionTree.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <utility>

#include "core/File.h"

namespace {

// The number of a data track's name "trackNNN" (digits only), else 0.
int trackNumber(const std::string& name) {
    // At most seven digits pass (12 characters less "track"), so atoi below cannot overflow an
    // int.
    if (name.compare(0, 5, "track") != 0 || name.size() == 5 || name.size() > 12) return 0;
    for (size_t i = 5; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    // "track007" gives 7; "track000" gives 0, which list() takes for no track.
    return std::atoi(name.c_str() + 5);
}

}  // namespace

std::vector<SessionTree::Entry> SessionTree::list(const std::string& dir, size_t max, bool& truncated) {
    truncated = false;
    std::vector<std::string> names;
    std::vector<std::pair<int, std::string>> tracks;
    if (File::listNames(dir, names)) {
        for (const std::string& name : names) {
            struct stat st;
            int number = trackNumber(name);
            // lstat rather than stat, so a symbolic link named like a track is not entered.
            if (number > 0 && ::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                tracks.emplace_back(number, name);
        }
    }
    // Sorts by number first: track1000 comes after track999, which plain name order would reverse.
    std::sort(tracks.begin(), tracks.end());
    std::vector<Entry> entries;
    for (const auto& track : tracks) walk(dir + "/" + track.second, "", track.first, 0, max, entries, truncated);
    return entries;
}

void SessionTree::walk(const std::string& dir, const std::string& relative, int track, int depth, size_t max,
                       std::vector<Entry>& entries, bool& truncated) {
    std::vector<std::string> names;
    // The track itself is depth 0, so a directory met at depth 63 is still listed but its contents
    // are not read. This bounds the recursion.
    if (depth >= kMaxDepth || !File::listNames(dir, names)) return;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Checked before an entry is added, so exactly max entries with no further name leave
        // truncated false. After a nested walk fills the list, the outer loops stop here too.
        if (entries.size() >= max) {
            truncated = true;
            return;
        }
        struct stat st;
        std::string path = dir + "/" + name;
        // An entry that vanished since the names were read is skipped.
        if (::lstat(path.c_str(), &st) != 0) continue;
        Entry entry;
        entry.track = track;
        entry.path = relative.empty() ? name : relative + "/" + name;
        entry.type = S_ISREG(st.st_mode) ? 'f' : S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : '?';
        entry.size = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
        entries.push_back(entry);
        if (entry.type == 'd') walk(path, entry.path, track, depth + 1, max, entries, truncated);
    }
}
