// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// Runs one external tool for a check of the configuration and collects
// what it prints (standard error merged into standard output, one entry per
// line) and its exit result. The run is bounded: a tool that hangs, keeps
// its output open, or stays alive after closing it is killed once the time
// limit has passed, and only the first kMaxLines lines are kept, so no tool
// can hold up a reload. The tool's standard input is closed at once.
class ToolRun {
public:
    static constexpr int kTimeLimitSeconds = 30;
    static constexpr size_t kMaxLines = 5000;

    ToolRun(std::vector<std::string> lines, int result) : lines_(std::move(lines)), result_(result) {}

    // Runs path with the arguments. Throws Exception* when the tool cannot
    // be started, or, with hint, "Timeout running " + the command line +
    // " (no end within N seconds)" when it does not finish in time.
    static ToolRun run(const std::string& path, std::initializer_list<const char*> arguments,
                       const std::string& hint = "", int limitSeconds = kTimeLimitSeconds);

    const std::vector<std::string>& lines() const { return lines_; }
    // Exit result as the process runner reports it (128: not executed).
    int result() const { return result_; }

private:
    std::vector<std::string> lines_;
    int result_;
};
