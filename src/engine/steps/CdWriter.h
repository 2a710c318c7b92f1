// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/jobs/JobStep.h"

class Cdrecord;
class CdrecordParser;

// Writing a CD with the recorder: the recorder's command line from the
// job's options, the configuration and the session's tracks, the image
// tool feeding the recorder on the fly (at real-time priority), the
// reading loop that reports capacity, progress and the fixation estimate,
// the retries after a power calibration error and without multi-session,
// and the blanking of rewritable CDs. Runs in the job thread on the writer
// it holds; the child processes end with the call.
class CdWriter : public JobStep {
public:
    explicit CdWriter(ServerPro& server);

    // Writes with the retries.
    void run_cdrecord();
    // One attempt.
    void run_cdrecord2();
    // mode: "all", "fast", "session" or "help".
    void run_cdrecordBlank(const std::string& mode);

    // What the recorder's command line for a write is made of.
    struct WriteArgs {
        enum Source { DATA_DISC, AUDIO_CD, DISC_IMAGE };

        std::string recorderArgs;  // cdrecordArgs, split at blanks
        bool overburn = false;
        std::string overburnArgs;  // overburnSupportArgs
        bool dao = false;
        bool wantsTAO = false;
        bool useBurnFree = false;
        bool burnFreeCapable = false;
        bool laserOff = false;  // the job's option
        bool laser = true;      // the configuration keyword
        int gracetime = -1;     // -1: the recorder's own grace time
        bool closeDisc = false;
        int speed = 0;  // the job's; 0 for the default speed
        int defaultSpeed = 0;
        Source source = DATA_DISC;
        bool onTheFly = false;
        int imageSectors = 0;
        std::string imageFile;  // the image made before, without on the fly
        bool trackInfoFiles = false;
        std::vector<std::string> tracks;  // audio and image tracks in order
    };

    // ---- facts in, numbers and texts out ----
    // Appends the write arguments to the recorder (after its "dev=").
    static void addWriteArgs(Process& recorder, const WriteArgs& args);
    // The speed the recorder is given.
    static int speedOf(int jobSpeed, int defaultSpeed);
    // Seconds the blanking is expected to take, margin included.
    static int blankSeconds(const std::string& mode, int blocksTotal, int writeSpeed);
    // Percent of a blanking expected to take estimate seconds after elapsed
    // seconds; it stays below 100 until the recorder is done.
    static double blankPercent(long elapsed, int estimate);
    // The disc's capacity in kilobytes (total, used, free after the
    // lead-in and lead-out), from the medium record.
    static JobEvent capacity(const MediumInfo& medium);
    // Percent of the fixation after ticks seconds.
    static int fixationPercent(int ticks, int fixationSeconds);
    // The failure of a recorder that ended non-zero.
    static std::string failureText(const CdrecordParser& parser);
    // The configured grace time, or -1 when it is the default.
    static int gracetimeArg(Config& config);

private:
    WriteArgs writeArgs();
    // The image tool for on the fly, started; its output is the recorder's
    // input.
    std::unique_ptr<Process> startImageTool();
    void raisePriority(int pid);
    // Follows the recorder (and the image tool) until the recorder's output
    // ends; true when it was stopped early.
    bool followRecorder(Cdrecord& recorder, Process* imageTool);
    // One recorder line; false when the run is to be stopped.
    bool onRecorderLine(Cdrecord& recorder, const char* line, int& noDeviceCount);
    void fixationTick(int& fixTicks, int fixationSeconds);
    void logFixation(int fixationSeconds);
    void updateBlankEstimate(const std::string& mode, time_t started);

    // Set for the retry on a disc without room for a further session.
    bool closeDisc_ = false;
};
