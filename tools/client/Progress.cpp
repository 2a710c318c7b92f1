// SPDX-License-Identifier: GPL-2.0-or-later
#include "Progress.h"

#include <unistd.h>

namespace {

// Counts the bytes sent and the files finished, and writes them with a speed to a stream. add and
// fileDone raise the counters and ask draw for an update, which draw may skip; finish forces the
// last one. The constructor settles once whether the stream is a terminal, and that picks between
// the redrawn bar and plain lines.
std::string size(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

}  // namespace

Progress::Progress(long long totalBytes, long long totalFiles, FILE* out)
    : totalBytes_(totalBytes),
      totalFiles_(totalFiles),
      out_(out),
      terminal_(::isatty(::fileno(out)) == 1),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

double Progress::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::add(long long bytes) {
    bytes_ += bytes;
    draw(false);
}

void Progress::fileDone(const std::string& name) {
    ++files_;
    draw(false);
}

void Progress::draw(bool force) {
    int percent = totalBytes_ > 0 ? static_cast<int>(bytes_ * 100 / totalBytes_) : 100;
    double speed = bytes_ / (seconds() > 0 ? seconds() : 1);
    if (terminal_) {
        auto now = std::chrono::steady_clock::now();
        // lastDraw_ begins at start_, so the first 100 ms show nothing unless forced.
        if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        const int width = 30;
        std::string bar(static_cast<size_t>(percent * width / 100), '#');
        bar.resize(width, ' ');
        // \r goes back to the line's start without clearing it; the trailing blanks cover the end
        // of a longer earlier text.
        std::fprintf(out_, "\r[%s] %3d%% %s of %s, %lld/%lld files, %s/s   ", bar.c_str(), percent,
                     size(bytes_).c_str(), size(totalBytes_).c_str(), files_, totalFiles_, size(speed).c_str());
    } else {
        // A line for each new ten percent: 41 after 39 prints, 45 after 41 does not. -1 / 10 is 0,
        // so 0 to 9 percent print nothing at first.
        if (!force && percent / 10 == lastPercent_ / 10) return;
        lastPercent_ = percent;
        std::fprintf(out_, "%d%% %s of %s, %lld/%lld files, %s/s\n", percent, size(bytes_).c_str(),
                     size(totalBytes_).c_str(), files_, totalFiles_, size(speed).c_str());
    }
    std::fflush(out_);
}

void Progress::finish() {
    draw(true);
    if (terminal_) std::fputc('\n', out_);
    std::fflush(out_);
}
