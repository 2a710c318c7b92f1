// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>

#include "engine/jobs/JobStep.h"

// Writing a DVD with the DVD writer tool: the format step a blank
// rewritable disc needs first, the tool's command line from the job's
// options and the source (the session's files, its image track, or the
// copy source drive), up to three runs while the drive cannot be opened,
// the reading loop with its two time-outs, and the result; blanking a
// rewritable DVD by writing an empty file system or zeros over it. Runs in
// the job thread on the writer it holds; the child processes end with the
// call.
class DvdWriter : public JobStep {
public:
    // What the DVD is written from.
    enum Source { COPY = 0, FILES = 1, IMAGE = 2 };
    static constexpr int kMaxRuns = 3;

    explicit DvdWriter(ServerPro& server);

    // Formats when needed, then writes; a run that could not open the drive
    // is repeated, at most three runs in all.
    void writeDVD(Source source);
    // One run of the tool.
    void growisofs(Source source);
    void run_DVDplusRW_format(bool force);
    // The DVD blank: mode "all" writes zeros over the whole disc, every
    // other mode an empty file system.
    void run_cdrecordBlank(const std::string& mode);

    // What the tool's command line is made of.
    struct WriteArgs {
        Source source = FILES;
        bool blankTOC = false;
        bool format = false;
        int blank = -1;          // the medium record's
        std::string rawDevice;   // the writer's device file
        std::string copySource;  // the copy source drive's device file
        std::string imageTrack;  // the session's first track, an image
        bool laserOff = false;   // the job's option
        bool laser = true;       // the configuration keyword
        bool overburn = false;   // overburnSupport
        int speed = 0;
        bool dvdVideo = false;  // the option, and the files hold VIDEO_TS
    };
    // ---- facts in, arguments out ----
    static void addWriteArgs(Process& tool, const WriteArgs& args);
    // The blank's arguments; emptyDir is the empty file system's root.
    static void addBlankArgs(Process& tool, const std::string& mode, const std::string& rawDevice,
                             const std::string& emptyDir, bool dryRun, int speed);
    // True when the files of the data directory hold a VIDEO_TS (or
    // video_ts) directory.
    static bool hasVideoDirectory(const std::string& dataDirectory);

private:
    WriteArgs writeArgs(Source source) const;
    bool dryRun() const;
    // How a run of the DVD writer tool ended: its last error text, and
    // whether it was stopped for its silence in the lead-out.
    struct WriterEnd {
        std::string lastError;
        bool stopped = false;
    };
    // Follows the tool until its output ends (or it stayed silent during
    // the lead-out and was stopped).
    WriterEnd followWriter(Process& tool, Source source);
    // The disc's size from the medium table by its type (double layer
    // as such); a type it does not know is taken as a single-layer DVD.
    void dvdSize();
    // A rewritable DVD of this type is formatted before it is written
    // and blanked by the DVD writer tool.
    static bool isFormatted(const std::string& type);
    // With the image tool named for the DVD writer tool, the command line
    // logged and the output copied.
    void startTool(Process& tool);
    // Forwards each line of the tool and hands it to onLine until the
    // output ends; 120 seconds of silence end the tool with timeoutText.
    void forEachLine(Process& tool, const char* timeoutText, const std::function<void(const char*)>& onLine);
};
