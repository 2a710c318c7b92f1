// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/String.h"

// A path value without trailing "/" (a lone "/" stays). The last name
// component and the parent are computed on first request and kept.
class File : public String {
public:
    File(const char* path);    // NOLINT: a path literal is a File
    File(const String& path);  // NOLINT
    File(const char* directory, const char* name);
    File(const File& other);
    File& operator=(const File& other);
    ~File() override;

    // Text after the last "/".
    const String& getName() const;
    // Everything before the last "/" ("/" for a top-level name, "" for none).
    const String& getParent() const;
    const char* path() const { return cText(); }

    // Whether something is at path (links followed).
    static bool exists(const std::string& path);
    // Whether path names a directory (links followed).
    static bool isDirectory(const std::string& path);
    // Creates every directory named by a prefix of path that ends before a
    // "/", with mode 0700; existing directories and errors are ignored. The
    // last component is not created.
    static void makeParentDirs(const char* path);
    // Appends the names in directory dir, without "." and "..", read all
    // before the caller looks at any (so a walk keeps one directory open);
    // false when dir cannot be opened.
    static bool listNames(const std::string& dir, std::vector<std::string>& names);

private:
    void normalise();
    mutable std::unique_ptr<String> name_;
    mutable std::unique_ptr<String> parent_;
};
