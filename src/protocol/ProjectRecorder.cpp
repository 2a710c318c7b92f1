// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/ProjectRecorder.h"

#include <strings.h>

#include "core/File.h"

ProjectRecorder::Action ProjectRecorder::actionFor(const std::string& commandWord) {
    static const char* const recorded[] = {"add", "boot", "medium", "mkdir", "mv", "rm", "type"};
    for (const char* word : recorded)
        if (::strcasecmp(commandWord.c_str(), word) == 0) return Action::RECORD;
    if (::strcasecmp(commandWord.c_str(), "list") == 0) return Action::PERFORM;
    return Action::END_AND_PERFORM;
}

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
