// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "engine/jobs/JobStep.h"

// After writing: the comparison of the written disc with its source by the
// verifier, and the two-sector read that makes the drive take up a freshly
// written disc; for the readImage job, the read of a data disc sector by
// sector into the session's image track. Runs in the job thread on the
// writer it holds; the child processes end with the call.
class DiscVerifier : public JobStep {
public:
    explicit DiscVerifier(ServerPro& server);

    // Returns when the disc is good, verification does not apply or the
    // client cancelled it; throws "N verify errors" or the verifier's last
    // line otherwise.
    void verify();
    // Reads sectors 0 and 1 and drops them. "readcd timeout", "readcd failed".
    void run_readcd();
    // count 0: the image size in sectors from the first primary volume
    // descriptor (0 when none); count >= 1: appends count sectors to the
    // session's current track.
    int run_readcd(int start, int count);

    // ---- facts in, numbers out ----
    // The percent of a verifier progress line at mb megabytes.
    static int verifyPercent(int mb, const MediumInfo& medium);
    struct Volume {
        long long bytes = 0;
        std::string id;
    };
    // A primary volume descriptor sector (byte 0 is 1): its size and ID.
    static bool primaryVolume(const unsigned char* sector, Volume& volume);

private:
    // The program readcd runs from, "" when the read is skipped (simulation
    // without a simulated reader).
    std::string readerPath() const;
    // The start of a readcd run: device, speed, sectors first-end, output.
    void startReader(Process& readcd, long first, long end, const std::string& output, bool separateErr);
    // What verify compares the disc with; "" when verification does not
    // apply. filesJob: the source is a directory of files.
    std::string verifySource(bool& filesJob);
    // Ejects and loads the tray unless the DVD writer tool has reloaded it.
    void reloadTray();
};
