// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What the data tracks of a session directory hold, for a listing: every
// file, directory and symbolic link below each data track (a directory
// "trackNNN"), in track order and, within a directory, in name order. No
// symbolic link is followed; at most a given number of entries and
// kMaxDepth levels are read. A plain walk over the file system.
class SessionTree {
public:
    static constexpr int kMaxDepth = 64;

    struct Entry {
        int track = 0;
        // Relative to the track, "/" between directories.
        std::string path;
        // 'f' a file, 'd' a directory, 'l' a symbolic link, '?' anything
        // else.
        char type = '?';
        long long size = 0;
    };

    // The entries of the session directory dir, at most max; truncated
    // tells whether there were more.
    static std::vector<Entry> list(const std::string& dir, size_t max, bool& truncated);

private:
    static void walk(const std::string& dir, const std::string& relative, int track, int depth, size_t max,
                     std::vector<Entry>& entries, bool& truncated);
};
