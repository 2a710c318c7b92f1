// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// Looks for a byte sequence in a regular file, reading it piece by piece
// (a tool binary need not fit in memory at once).
class FileScan {
public:
    enum Result { UNREADABLE, FOUND, NOT_FOUND };
    // UNREADABLE when path cannot be opened, is no regular file, or a read
    // fails; word must not be empty.
    static Result find(const std::string& path, const std::string& word);
};
