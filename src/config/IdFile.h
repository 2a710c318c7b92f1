// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// Names and numbers of users or groups from a file of colon-separated lines
// such as /etc/passwd and /etc/group: the name is the first field, the
// number the third. The file is read anew at every lookup.
class IdFile {
public:
    explicit IdFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    // The number of the first line whose name is name; false when there is
    // none (or the file cannot be read). The number is parsed like an
    // Integer item, so a malformed one throws its Exception*.
    bool findId(const std::string& name, int* id) const;
    // The name of the first line with number id whose number parses.
    bool findName(int id, std::string* name) const;

    // Splits a line into its first and third field; false when it has fewer
    // than three fields.
    static bool splitLine(const std::string& line, std::string* name, std::string* idField);

private:
    std::string path_;
};
