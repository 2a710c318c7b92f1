// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "web/status/StatusHistory.h"

class Config;

// What the status page, /status.json and /metrics show, gathered at one
// moment: the writers with their states, the connections, projects and
// spool space, the totals and the recent jobs. Values that do not exist
// (no spool store yet) are -1.
struct StatusFacts {
    struct Writer {
        int number = 0;
        std::string description, mediaTypes;
        int state = 0;
        int percent = 0;
        long secondsLeft = 0;    // until the reservation's deadline, 0 when passed
        std::string user, host;  // the holder, empty when none
        int queueLength = 0;
        // While a disc is written (writing, fixating, verifying, reading):
        // KiB of the whole write (0 unknown), KiB done so far by the
        // percentage, KiB a second since the write began, seconds to go
        // (-1 unknown).
        long long totalKB = 0, writtenKB = 0, speedKBs = 0;
        long secondsToGo = -1;
    };
    // A job waiting for a writer.
    struct Waiting {
        std::string user, host, medium;
        int position = 0;  // 1 heads a queue
        int writers = 0;   // the writers that could take it
    };

    std::vector<Writer> writers;
    std::vector<Waiting> waiting;
    // A disc is being written: uploads wait until it is done.
    bool uploadsPaused = false;
    int connections = 0, maxConnections = 0;
    int projects = -1, maxSessions = 0;
    int sessionsTotal = -1, maxMBytesPerSession = 0;
    long long spoolUsedMB = -1, spoolMaxMB = -1;
    bool showUsers = false, askForProjectInfo = false;
    StatusHistory::Totals totals;
    // Newest first, at most historyLength.
    std::vector<StatusHistory::Job> history;

    static StatusFacts gather(Config& config, const StatusHistory& history, time_t now);
    // hh:mm:ss of a number of seconds, whatever the time zone.
    static std::string clock(long seconds);
};
