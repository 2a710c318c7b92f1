// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// The figures stat gives for a directory of the export area: the number of
// regular files below it and their total size in KiB, each file rounded up
// to whole KiB. The walk descends at most ten levels, which also ends loops
// of symbolic links.
class TreeSize {
public:
    static constexpr int kMaxDepth = 10;
    static constexpr long long kKBOffset = 1000000000LL;

    explicit TreeSize(const std::string& dir);
    long long files() const { return files_; }
    long long kilobytes() const { return kilobytes_; }
    // " treeSizeKB " + files + (kilobytes + 1,000,000,000), the two numbers
    // written one directly after the other.
    std::string text() const;

private:
    void walk(const std::string& dir, int depth);

    long long files_ = 0;
    long long kilobytes_ = 0;
};
