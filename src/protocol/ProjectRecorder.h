// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdio>
#include <string>

// The project file of saveProject: while it is open, the editing commands
// of a project are written to it instead of being performed. The object
// owns the open file.
class ProjectRecorder {
public:
    // What the dispatcher does with a command while a project is recorded.
    enum class Action { RECORD, PERFORM, END_AND_PERFORM };

    ProjectRecorder() = default;
    ~ProjectRecorder() { close(); }
    ProjectRecorder(const ProjectRecorder&) = delete;
    ProjectRecorder& operator=(const ProjectRecorder&) = delete;

    // add, boot, medium, mkdir, mv, rm and type are recorded; list is
    // performed and keeps the recording; anything else ends it.
    static Action actionFor(const std::string& commandWord);

    // Creates the missing directories of path (mode 0700) and opens it for
    // writing; false when that fails.
    bool open(const std::string& path);
    bool isOpen() const { return file_ != nullptr; }
    // Writes the line and a newline.
    void record(const std::string& line);
    void close();

private:
    FILE* file_ = nullptr;
};
