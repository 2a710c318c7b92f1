// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/LineStrRecords.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/File.h"
#include "core/TextMatch.h"

// Hands out record paths and keeps the number of records within the limit. next loads the names of
// a directory through scan when the directory differs from the last one, then works on names_ in
// memory, removing files from its front and adding the new name at its back.
std::string LineStrRecords::nameFor(pid_t pid, int counter) {
    char name[64];
    // Process 42 with counter 7 gives "pid0042.007"; larger numbers make the name longer.
    std::snprintf(name, sizeof name, "pid%04d.%03d", static_cast<int>(pid), counter);
    return name;
}

std::string LineStrRecords::next(const std::string& dir, pid_t pid, int counter) {
    if (dir != dir_) scan(dir);
    std::string name = nameFor(pid, counter);
    // a name of an earlier run with the same pid is written over
    names_.erase(std::remove(names_.begin(), names_.end(), name), names_.end());
    // The 1 is the record about to be added: with limit 3 and three names, one is removed. The
    // empty test ends the loop for a limit of 0.
    while (!names_.empty() && names_.size() + 1 > limit_) {
        ::unlink((dir + "/" + names_.front()).c_str());
        names_.pop_front();
    }
    names_.push_back(name);
    return dir + "/" + name;
}

void LineStrRecords::scan(const std::string& dir) {
    dir_ = dir;
    names_.clear();
    std::vector<std::string> names;
    File::listNames(dir, names);
    std::vector<std::pair<struct timespec, std::string>> found;
    for (std::string& name : names) {
        struct stat st;
        // lstat does not follow symbolic links, so a link is neither counted nor removed.
        if (!TextMatch::beginsWith(name, "pid") || ::lstat((dir + "/" + name).c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        found.emplace_back(st.st_mtim, std::move(name));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec < b.first.tv_sec;
        if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec < b.first.tv_nsec;
        return a.second < b.second;
    });
    for (auto& entry : found) names_.push_back(std::move(entry.second));
}
