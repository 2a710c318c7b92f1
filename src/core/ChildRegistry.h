// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "core/Mutex.h"

// The tools the daemon runs, written down while they run in a file of the
// daemon's own (the "children" file of its log directory), so that a start
// after a crash can end what the crashed run left: every tool leads a
// process group of its own and dies with the daemon (Process::start), but
// the tool's own children (the image tool a DVD writer runs, a script's
// commands) stay in its group and outlive it.
//
// The file names the boot and the daemon that wrote it; a record names the
// group, the start time of its leader (clock ticks after boot) and the
// program. Nothing is ended while the daemon that wrote the file still runs
// (a second daemon on the same log directory). A process
// found at start is ended only while it is still what was recorded: the
// leader itself with that start time and program name, or, when the leader
// is gone or is that one, a member of its group started no earlier; in both
// cases running as our own user. A pid that was handed to some other
// program since is never signalled.
//
// Process calls started and ended on any thread; one lock of the registry's
// own, taken last. Nothing is recorded until the daemon names the file.
class ChildRegistry {
public:
    struct Record {
        long group = 0;
        unsigned long long startTicks = 0;
        std::string program;
    };
    // The whole file.
    struct Contents {
        std::string bootId;
        long daemon = 0;  // the pid and start time of the daemon that wrote it
        unsigned long long daemonTicks = 0;
        std::vector<Record> records;
    };
    // What /proc tells of one process.
    struct ProcessFacts {
        long pid = 0;
        long group = 0;
        unsigned long long startTicks = 0;
        std::string name;  // the kernel's short name: base name, at most 15 characters
        char state = '?';  // 'Z': ended, not yet reaped
        uid_t owner = 0;
    };

    // From now on every tool started is recorded in path ("" stops it).
    static void recordIn(const std::string& path);
    // A child was started (it leads its own group) or reaped.
    static void started(pid_t pid, const char* program);
    static void ended(pid_t pid);
    // Ends the leftovers path lists from a run before this one (SIGKILL)
    // and removes the file; the number of processes ended.
    static int endLeftovers(const std::string& path);

    // ---- the pieces, plain over text ----
    static std::string format(const Contents& contents);
    // False for a text that is no children file (and then no record).
    static bool parse(const std::string& text, Contents& contents);
    // Reads /proc/<pid>/stat: false when there is no such process.
    static bool factsOf(long pid, ProcessFacts& facts);
    // The fields of a /proc/<pid>/stat text.
    static bool parseStat(const std::string& stat, ProcessFacts& facts);
    // The kernel's short name of a program path.
    static std::string shortName(const std::string& program);
    // Whether the process runs (exists and has not ended).
    static bool isRunning(long pid);
    // Whether the process is the recorded group's leader still.
    static bool isLeader(const Record& record, const ProcessFacts& facts, uid_t self);
    // Whether the process is a member of the recorded group started after
    // its leader.
    static bool isMember(const Record& record, const ProcessFacts& facts, uid_t self);
    // The id of the running boot.
    static std::string bootId();
    // This process as the writer of a file.
    static Contents ownContents();

private:
    static ChildRegistry& instance();
    void write() REQUIRES(lock_);
    static int endGroup(const Record& record, const std::vector<ProcessFacts>& processes, uid_t self);

    Mutex lock_;
    std::string path_ GUARDED_BY(lock_);
    Contents contents_ GUARDED_BY(lock_);
};
