// SPDX-License-Identifier: GPL-2.0-or-later
#include "IdeSurvey.h"

#include <algorithm>
#include <dirent.h>

#include "SmallFile.h"

// Turns the directory of IDE drives into report lines. lines() collects the names isDriveName()
// accepts, sorts them because readdir() promises no order, and lets firstWord() read two files for
// each. A directory that cannot be opened gives an empty list, but an unreadable field does not
// drop its drive.
std::vector<std::string> IdeSurvey::lines(const std::string& procIde) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(procIde.c_str())) {
        while (struct dirent* entry = readdir(dir)) {
            if (isDriveName(entry->d_name)) names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> result;
    for (const std::string& name : names) {
        std::string drive = procIde + "/" + name + "/";
        result.push_back("/dev/" + name + " " + firstWord(drive + "media") + " " + firstWord(drive + "driver"));
    }
    return result;
}

// Needs at least one letter after "hd" and nothing but letters: "hda" passes, "hd", "hda1" and
// "ide0" do not.
bool IdeSurvey::isDriveName(const std::string& name) {
    return name.size() >= 3 && name.compare(0, 2, "hd") == 0 &&
           std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string IdeSurvey::firstWord(const std::string& path) {
    std::optional<std::string> line = SmallFile::firstLine(path);
    if (!line) return "unknown";
    size_t begin = line->find_first_not_of(" \t");
    if (begin == std::string::npos) return "unknown";
    // For "ide-cdrom version 4" begin is 0 and end is 9, giving "ide-cdrom"; without a later blank
    // the rest of the line is taken.
    size_t end = line->find_first_of(" \t", begin);
    return line->substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}
