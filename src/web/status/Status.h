// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <ctime>
#include <string>

#include "web/status/StatusFacts.h"
#include "web/status/StatusHistory.h"

class Config;
class Server;
struct JobReport;

// The live side of the status page and the about page: the tables that
// replace the status page's markers, the job history (filled from the
// sessions log at start and by every finished job), and the start of the
// status server. One object serves the process (instance()); tests make
// their own over a configuration of theirs, which must outlive it.
class Status {
public:
    explicit Status(Config& config);

    // The process's status, over Config::current(), made on first use.
    static Status& instance();

    // Reads the sessions log and, when statusPortNo is not 0, starts the
    // status server thread.
    void start();
    void readSessionsLog();
    // One finished job. Client texts are escaped when the row is made.
    void addHistory(const std::string& date, const std::string& time, const std::string& user, long long sizeKB,
                    const std::string& result, const std::string projectInfo[4],
                    const StatusHistory::Details& details = StatusHistory::Details());
    // The job report's listener: the job of server with report's result.
    void addJob(const Server& server, const JobReport& report);

    // Everything the tables show, gathered now.
    StatusFacts facts();
    // The texts of "<!-- connects -->", "<!-- sessions -->",
    // "<!-- statistics -->", "<!-- store -->" and "<!-- writers -->".
    static std::string connects(const StatusFacts& f);
    static std::string sessions(const StatusFacts& f);
    static std::string statistics(const StatusFacts& f);
    static std::string store(const StatusFacts& f);
    static std::string writers(const StatusFacts& f);
    // The rows of "<!-- waiting -->" and the note of "<!-- paused -->"
    // (hidden while no disc is written).
    static std::string waiting(const StatusFacts& f);
    static std::string paused(const StatusFacts& f);
    // The whole about page, before the page pipeline.
    std::string about() const;

    // The status request counter (1 for the first status page).
    int nextStatusNumber() { return ++statusNumber_; }
    StatusHistory& history() { return history_; }

private:
    static std::string holderText(const StatusFacts::Writer& w, bool showUsers, const char* word);
    static std::string writerState(const StatusFacts::Writer& w, bool showUsers);
    static std::string writerDetail(const StatusFacts::Writer& w);
    std::string toolRows() const;

    Config& config_;
    StatusHistory history_;
    std::atomic<int> statusNumber_{0};
};
