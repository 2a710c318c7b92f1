// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The table that replaces "<!-- directory -->": the entries of a page's
// directory sorted by name (byte order), with size and modification time,
// at most kMaxEntries rows. "." and "toc.html" are left out, ".." is shown.
class DirectoryListing {
public:
    static constexpr int kMaxEntries = 400;

    // The listing of directory, headed "Directory " + uriDirectory; false
    // when the directory cannot be read.
    static bool html(const std::string& directory, const std::string& uriDirectory, std::string& out);
};
