// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "engine/jobs/JobStep.h"

// Copying a CD on the fly from the copy source drive onto the disc in the
// writer the job holds: with the disc-at-once tool, which copies any CD,
// or with the recorder, which copies the ISO 9660 file system of a data
// disc. Either tool's progress goes to the writer entry and is mirrored on
// the copy source's, so both drives show it moving. Runs in the job thread;
// the child process ends with the call.
class CdCopier : public JobStep {
public:
    explicit CdCopier(ServerPro& server);

    // Throws the tool's last error line, or "cdrdao failed (N)".
    void run_cdrdaoCopy();
    // Throws the recorder's failure, or "unknown cdrecord error".
    void run_cdrecordCopy();

    // What the copy command lines are made of.
    struct CopyArgs {
        std::string toolArgs;   // cdrdaoArgs or cdrecordArgs
        bool laserOff = false;  // the job's option
        bool laser = true;      // the configuration keyword
        int speed = 0;          // the job's; 0 for the default speed
        int defaultSpeed = 0;
        std::string sourceAddress;  // the copy source drive's
        std::string sourceRawDevice;
        std::string writerAddress;
        bool useBurnFree = false;
        bool burnFreeCapable = false;
        int gracetime = -1;  // -1: the recorder's own
        bool closeDisc = false;
    };
    // ---- facts in, arguments out ----
    static void addCdrdaoArgs(Process& tool, const CopyArgs& args);
    // After the recorder's "dev=".
    static void addCdrecordArgs(Process& recorder, const CopyArgs& args);
    // A line of the disc-at-once tool that tells an error.
    static bool isErrorLine(const char* line);

private:
    CopyArgs copyArgs(const char* toolArgsItem) const;
    void begin(const char* logText);
    // The writer's percent from written of total megabytes, also on the
    // copy source's entry.
    void progress(int written, int total, int fifo);
};
