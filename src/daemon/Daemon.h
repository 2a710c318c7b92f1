// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <sys/resource.h>

#include "daemon/CommandLine.h"
#include "daemon/PidFile.h"

class Log;
class ServerSocket;

// The server daemon's life: start-up in its fixed order (configuration,
// detaching, pid file, listening socket while still privileged, privilege
// drop, log, shared state), the signal handlers, and the accept loop.
// There is no orderly stop other than signals.
class Daemon {
public:
    // Program entry: chooses the role by the name the program was started
    // under and runs it; returns the exit status.
    static int main(int argc, char** argv);

private:
    static constexpr rlim_t kBaseDescriptors = 128;
    static constexpr rlim_t kWaitingConnections = 1024;
    static constexpr rlim_t kDescriptorsPerSession = 16;

    explicit Daemon(const CommandLine& commandLine);
    ~Daemon();
    int run();
    void detach();
    // False, after saying so, when another daemon holds the pid file.
    bool lockPidFile();
    void handLogFilesToDaemonUser();
    // Raises the soft descriptor limit (up to the hard one) to what
    // maxOpenConnections sessions and the waiting connections need; the
    // limit in force.
    static rlim_t raiseDescriptorLimit();
    void dropPrivileges();
    void logStart();
    // Ends the tools a crashed run left (recorded in the log directory's
    // children file) and records this run's there.
    void endLeftoverTools();
    void initialiseSharedState();
    static void installSignalHandlers();
    // The two protocols of the port, and the reload gate of the sessions.
    static void setConnectionHandlers();
    [[noreturn]] void serve();

    CommandLine commandLine_;
    // Locked before detaching; the detached child keeps the lock.
    PidFile pidFile_;
    // Bound while still privileged (a privileged port may be used).
    std::unique_ptr<ServerSocket> listener_;
};
