// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "JobView.h"

// The job as the user watches it: the stage words and notes as lines, and
// below them one progress bar per writer, redrawn in place on a terminal;
// off a terminal a plain line at every tenth of a stage, so a log stays
// readable. Questions are shown even when quiet. Does not own out.
class JobProgress : public JobView {
public:
    // work names the job's main part on its bars ("writing", "reading",
    // "blanking") while the last stage word only says that it began.
    JobProgress(FILE* out, bool quiet, bool toolOutput, const std::string& work);

    void stage(int writer, const std::string& text) override;
    void percent(int writer, double value) override;
    void rank(int position) override;
    void writerStatus(const ServerLine::WriterStatus& status) override;
    void note(int writer, const std::string& text) override;
    void question(int writer, int code, const std::string& text, const std::string& action) override;
    void toolLine(const std::string& tag, const std::string& text) override;

    // Prints a line of the client's own above the bars.
    void message(const std::string& text);
    // Ends the bar line.
    void finish();

private:
    struct Bar {
        std::string stage;
        double percent = -1;
        int lastTenth = -1;
    };

    void draw(bool force);
    std::string barLine() const;
    static std::string label(int writer);
    std::string barLabel(const Bar& bar) const;

    FILE* out_;
    bool quiet_, toolOutput_, terminal_;
    std::string work_;
    std::map<int, Bar> bars_;
    std::map<int, ServerLine::WriterStatus> writers_;
    bool barShown_ = false;
    std::string lastMessage_;
    std::chrono::steady_clock::time_point lastDraw_;
};
