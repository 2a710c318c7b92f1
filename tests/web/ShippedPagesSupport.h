// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <dirent.h>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/TempDir.h"

// Reading the shipped web directory (httpdocs/) and the sources of the tree
// for the tests of the pages: files, the phrases marked for translation, and
// the message files.
namespace shipped {

inline std::string sourcePath(const std::string& relative) {
    return std::string(SPINDRAKE_SOURCE_DIR) + "/" + relative;
}

inline std::string httpdocs(const std::string& relative = "") {
    return sourcePath("httpdocs" + (relative.empty() ? "" : "/" + relative));
}

inline std::string readFile(const std::string& path) {
    return TempDir::readFile(path);
}

inline bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

inline bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The regular files below dir (symbolic links followed), as paths relative
// to dir, sorted.
inline std::vector<std::string> filesBelow(const std::string& dir, const std::string& prefix = "") {
    std::vector<std::string> files;
    DIR* d = ::opendir((dir + "/" + prefix).c_str());
    if (d == nullptr) return files;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string relative = prefix.empty() ? name : prefix + "/" + name;
        std::string full = dir + "/" + relative;
        if (isDirectory(full)) {
            for (const std::string& f : filesBelow(dir, relative)) files.push_back(f);
        } else if (isFile(full)) {
            files.push_back(relative);
        }
    }
    ::closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

inline bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

inline bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// Every first group of pattern in text.
inline std::set<std::string> matches(const std::string& text, const std::string& pattern) {
    std::set<std::string> found;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str());
    return found;
}

// The phrases between <i18n> and </i18n> in text.
inline std::set<std::string> markedPhrases(const std::string& text) {
    return matches(text, "<i18n>([^<]*(?:<(?!/i18n>)[^<]*)*)</i18n>");
}

// The phrases of string literals of a source file marked for translation.
inline std::set<std::string> codePhrases(const std::string& text) {
    return matches(text, "<i18n>([^<\"\n]+)</i18n>");
}

}  // namespace shipped
