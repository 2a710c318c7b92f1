// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <csignal>
#include <functional>
#include <string>

class ClientConnection;
class JobFollower;
class JobProgress;

// Sends a job command and follows the job to its final reply: waits on
// the connection (and on the terminal while a medium question is open),
// hands every line to the JobFollower and sends what it answers, asks the
// terminal user the open question, and turns Ctrl-C into "cancel" (a
// second Ctrl-C ends the client). Owns the terminal it opens and the
// SIGINT handling while it runs (the one before is restored).
class JobRunner {
public:
    // interactive: ask medium questions on /dev/tty.
    JobRunner(ClientConnection& connection, JobFollower& follower, JobProgress& progress, bool interactive);
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // A line the caller reads itself (with the data after it); true when
    // it took the line.
    using LineHook = std::function<bool(const std::string& line)>;
    void run(const std::string& jobCommand, const LineHook& hook = nullptr);

    // Whether medium questions can be asked on the terminal.
    static bool terminalAvailable();

private:
    void prompt();
    void answer();
    std::string askKey();
    void send(const std::vector<std::string>& lines);

    ClientConnection& connection_;
    JobFollower& follower_;
    JobProgress& progress_;
    int tty_ = -1;
    struct sigaction previous_ = {};
    std::string prompted_;  // the question the prompt was shown for
};
