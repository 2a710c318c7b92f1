// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

// The progress of an upload: on a terminal a bar redrawn in place with the
// bytes sent and the speed; otherwise a plain line now and then, so a log
// file stays readable.
class Progress {
public:
    Progress(long long totalBytes, long long totalFiles, FILE* out);
    void add(long long bytes);
    void fileDone(const std::string& name);
    // The closing line with the totals.
    void finish();

private:
    void draw(bool force);
    double seconds() const;

    long long totalBytes_, totalFiles_;
    long long bytes_ = 0, files_ = 0;
    FILE* out_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_, lastDraw_;
    int lastPercent_ = -1;
};
