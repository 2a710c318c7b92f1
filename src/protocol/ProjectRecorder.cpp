// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/ProjectRecorder.h"

#include "core/File.h"

// Keeps at most one project file open: open closes the previous one first, record does nothing
// while none is open, and each recorded line is flushed at once.
bool ProjectRecorder::open(const std::string& path) {
    close();
    File::makeParentDirs(path.c_str());
    file_ = std::fopen(path.c_str(), "we");
    return file_ != nullptr;
}

void ProjectRecorder::record(const std::string& line) {
    if (file_ == nullptr) return;
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

void ProjectRecorder::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}
