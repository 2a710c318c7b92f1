// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/File.h"

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

// Holds a path as a String and answers simple questions about the file system. Construction from
// text ends in normalise(), which strips trailing slashes. getName() and getParent() split at the
// last slash when first asked and keep the result, while the static functions work on plain paths
// and share no state.
File::File(const char* path) : String(path) {
    normalise();
}

File::File(const String& path) : String(path) {
    normalise();
}

File::File(const char* directory, const char* name) : String(directory) {
    append("/");
    append(name);
    normalise();
}

File::File(const File& other) : String(other) {}

File& File::operator=(const File& other) {
    String::operator=(other);
    // The kept parts belong to the old text; without the reset they would go on naming the former
    // path. References returned earlier end here.
    name_.reset();
    parent_.reset();
    return *this;
}

File::~File() = default;

void File::normalise() {
    int n = length();
    while (n > 1 && charAt(n - 1) == '/') --n;
    if (n != length()) buffer().remove(n, length());
}

const String& File::getName() const {
    if (!name_) {
        int slash = lastIndexOf("/");
        name_ = std::make_unique<String>(substring(slash + 1));
    }
    return *name_;
}

const String& File::getParent() const {
    if (!parent_) {
        int slash = lastIndexOf("/");
        if (slash < 0)
            parent_ = std::make_unique<String>();
        else if (slash == 0)
            parent_ = std::make_unique<String>("/");
        else
            parent_ = std::make_unique<String>(substring(0, slash));
    }
    return *parent_;
}

bool File::exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool File::isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void File::makeParentDirs(const char* path) {
    std::string p(path);
    // Starting at 1 skips the root slash: "/a/b/c" makes "/a" and then "/a/b".
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i] == '/') ::mkdir(p.substr(0, i).c_str(), 0700);
}

bool File::listNames(const std::string& dir, std::vector<std::string>& names) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    while (struct dirent* entry = ::readdir(d)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.emplace_back(name);
    }
    ::closedir(d);
    return true;
}
