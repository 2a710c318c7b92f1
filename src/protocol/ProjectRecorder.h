// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdio>
#include <string>

// The project file of saveProject: while it is open, the editing commands
// of a project are written to it instead of being performed (which commands
// those are is a fact of their rows, CommandFacts::inProject). The object
// owns the open file.
class ProjectRecorder {
public:
    // What the dispatcher does with a command while a project is recorded.
    enum class Action { RECORD, PERFORM, END_AND_PERFORM };

    ProjectRecorder() = default;
    ~ProjectRecorder() { close(); }
    ProjectRecorder(const ProjectRecorder&) = delete;
    ProjectRecorder& operator=(const ProjectRecorder&) = delete;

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
