// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "JobReport.h"
#include "JobView.h"

class ClientOptions;

// The job as the user watches it: the stage words and notes as lines, and
// below them one progress bar per writer, redrawn in place on a terminal;
// off a terminal a plain line at every tenth of a stage, so a log stays
// readable. Questions are shown even when quiet. The server's request to
// insert a disc is held back until the job waits for one. With --json
// every event is one JSON object a line on standard output instead, and
// with --verbose the server's own lines are shown as well. Gathers the
// JobReport of the job. Does not own out.
class JobProgress : public JobView {
public:
    // work names the job's main part on its bars ("writing", "reading",
    // "blanking") while the last stage word only says that it began.
    // kind: the JobReport kind of the job.
    JobProgress(FILE* out, const ClientOptions& options, const std::string& work, const std::string& kind);

    void stage(int writer, const std::string& text) override;
    void percent(int writer, double value) override;
    void rank(int position) override;
    void writerStatus(const ServerLine::WriterStatus& status) override;
    void note(int writer, const std::string& text) override;
    void question(int writer, int code, const std::string& text, const std::string& action) override;
    void toolLine(const std::string& tag, const std::string& text) override;
    void serverLine(const std::string& line) override;

    // Nothing came from the server for a while: a held request to insert a
    // disc is shown now.
    void idle();
    const JobReport& report() const { return report_; }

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
    void event(JsonLine& json) const;
    void showHeld();

    FILE* out_;
    bool quiet_, toolOutput_, terminal_, verbose_, json_;
    JobReport report_;
    std::vector<std::string> held_;  // the insert request and the notes after it
    bool holding_ = false;
    std::string work_;
    std::map<int, Bar> bars_;
    std::map<int, ServerLine::WriterStatus> writers_;
    bool barShown_ = false;
    std::string lastMessage_;
    std::chrono::steady_clock::time_point lastDraw_;
};
