// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "core/Mutex.h"

// What a finished job adds to the sessions log's words: the writer's
// number (0 unknown), the medium, the volume ID and the seconds the writer
// was held (-1 unknown).
struct StatusJobDetails {
    int writer = 0;
    std::string medium, volumeID;
    long seconds = -1;
};

// The recent jobs of the status page and the totals: a ring of the last
// kRows jobs (the oldest is overwritten), the job number, and the successful
// jobs and MiB written since start and taken over from the sessions log.
// Filled from the sessions log at start and by the job report of every
// finished job (a job thread) while pages read it (connection threads), so
// one lock guards it.
class StatusHistory {
public:
    static constexpr int kRows = 100;

    using Details = StatusJobDetails;

    // One job as the history keeps it.
    struct Job {
        int number = 0;
        std::string date, time, user, result;
        long long sizeKB = 0;
        std::string projectInfo[4];
        bool ok = false;
        Details details;
        // The table row without the row tags, made when the job was added.
        std::string row;
    };

    struct Totals {
        int jobs = 0;  // the job number: rows added, the log's included
        int okSinceStart = 0;
        int failedSinceStart = 0;
        long long mbSinceStart = 0;
        long long kbSinceStart = 0;
        int okFromLog = 0;
        long long mbFromLog = 0;
        // KiB of the successful jobs, the log's and since start.
        long long okKBFromLog = 0, okKBSinceStart = 0;
    };

    // Adds one job; a result that contains "OK" is a success.
    void add(const std::string& date, const std::string& time, const std::string& user, long long sizeKB,
             const std::string& result, const std::string projectInfo[4], bool showUsers, bool askForProjectInfo,
             const Details& details = Details());
    // Adds the jobs of the sessions log text (words: date, time, user,
    // session duration, waiting time, bytes, job word, result, the project
    // texts; "_" in the texts stands for a blank; a line whose sixth word is
    // no number is skipped); afterwards the counters so far are the log's.
    void readSessionsLog(const std::string& text, bool showUsers, bool askForProjectInfo);

    // The newest jobs first, at most max.
    std::vector<Job> newest(int max) const;
    Totals totals() const;
    int held() const;

    // "1024 KB", "1 MB": KB up to 1,024 KiB, whole MiB above.
    static std::string sizeText(long long sizeKB);
    // "0.29": GiB of a KiB count with two decimals.
    static std::string gigabytes(long long kb);
    // "2027-01-03" of the log's "20270103" (other text as it is).
    static std::string isoDate(const std::string& date);
    // The row of a job: the user shown when showUsers is on, the project
    // texts when askForProjectInfo is on; client texts are HTML-escaped.
    static std::string row(const Job& job, bool showUsers, bool askForProjectInfo);

private:
    void addLocked(Job job, bool showUsers, bool askForProjectInfo) REQUIRES(lock_);

    mutable Mutex lock_;
    Job ring_[kRows] GUARDED_BY(lock_);
    int count_ GUARDED_BY(lock_) = 0;
    int oldest_ GUARDED_BY(lock_) = 0;
    Totals totals_ GUARDED_BY(lock_);
};
