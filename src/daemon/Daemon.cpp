// SPDX-License-Identifier: GPL-2.0-or-later
#include "daemon/Daemon.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/Config.h"
#include "config/ProgramTrust.h"
#include "core/ChildRegistry.h"
#include "core/Exception.h"
#include "core/Log.h"
#include "core/Process.h"
#include "core/Thread.h"
#include "daemon/AccountTool.h"
#include "daemon/SignalWatch.h"
#include "engine/writers/EngineWriterLink.h"
#include "engine/commands/ServerPro.h"
#include "engine/writers/WriterQueues.h"
#include "engine/writers/WriterTable.h"
#include "net/ConnectionHandlers.h"
#include "net/ConnectionPool.h"
#include "net/ServerSocket.h"
#include "net/Socket.h"
#include "net/Spindrake.h"
#include "protocol/Accounts.h"
#include "protocol/SessionRegistry.h"
#include "spool/Session.h"
#include "spool/Store.h"
#include "web/http/HTTPServer.h"
#include "web/status/Status.h"

namespace {

// Created before the configuration is read; lives as long as the process.
Log theLog;

// The account tools change the accounts file of the configuration directory
// named by the environment; no configuration file is read for that.
void changeAccount(AccountTool::Role role, const std::string& userId, const std::string& hash) {
    static Config toolConfig;
    Accounts accounts(toolConfig);
    if (role == AccountTool::Role::ChangePassword)
        accounts.changePassword(userId, hash);
    else
        accounts.add(userId, hash, "");
}

}  // namespace

int Daemon::main(int argc, char** argv) {
    AccountTool::Role role = AccountTool::roleOf(argv[0]);
    if (role != AccountTool::Role::None)
        return AccountTool::run(role, argc, argv, [role](const std::string& userId, const std::string& hash) {
            changeAccount(role, userId, hash);
        });
    CommandLine commandLine = CommandLine::parse(argc, argv);
    if (commandLine.showUsage) {
        std::fputs(CommandLine::usage(argv[0]).c_str(), stdout);
        return 0;
    }
    return Daemon(commandLine).run();
}

Daemon::Daemon(const CommandLine& commandLine) : commandLine_(commandLine) {}

Daemon::~Daemon() = default;

int Daemon::run() {
    // Nothing runs that anyone but root could have put in place or change.
    Process::setProgramCheck([](const std::string& program) { ProgramTrust::require(program); });
    // The log is registered before the configuration is read so that the
    // configuration can hand it the log directory and the log level; nothing
    // is written before the log is opened.
    Log::setDefault(&theLog);
    Config::load(commandLine_.configFile);
    // The root file decides whom the daemon runs as: not read, not started.
    std::string refusal = Config::current().rootFileRefusal();
    if (!refusal.empty()) {
        std::fprintf(stderr, "Spindrake does not start: %s\n", refusal.c_str());
        return 1;
    }
    if (!lockPidFile()) return 1;
    if (!commandLine_.foreground) detach();
    pidFile_.write(::getpid());
    handLogFilesToDaemonUser();
    // A missing or mistyped port item ends the start-up here (uncaught); an
    // address that is none and a port that stays busy are told and end it.
    int port = Config::current().getActiveInt("portNo");
    rlim_t descriptors = raiseDescriptorLimit();
    try {
        listener_.reset(new ServerSocket(port, Config::current().copyActiveValue("listenAddress")));
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        std::fprintf(stderr, "Spindrake does not start: %s\n", e->message());
        return 1;
    }
    setConnectionHandlers();
    dropPrivileges();
    theLog.open(commandLine_.toStandardOutput);
    logStart();
    endLeftoverTools();
    log(2, "descriptor limit " + std::to_string(static_cast<unsigned long long>(descriptors)));
    // From here on threads are started; they all keep SIGHUP and SIGTERM
    // blocked for the signal-watching thread installed below.
    SignalWatch::block();
    initialiseSharedState();
    installSignalHandlers();
    serve();
}

void Daemon::detach() {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) throw new Exception("fork failed");
    if (child > 0) _exit(0);
    ::setsid();
    Thread::afterFork(::getpid());
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 0);
        // The log goes to the terminal only with --stdout; otherwise nothing
        // of the detached daemon holds the starting terminal or pipe open.
        if (!commandLine_.toStandardOutput) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::close(null);
    }
}

bool Daemon::lockPidFile() {
    const char* path = std::getenv("pidFile");
    if (path == nullptr) path = "/var/run/Spindrake.pid";
    if (pidFile_.lock(path) != PidFile::Result::HeldByOther) return true;
    std::fprintf(stderr, "Spindrake is already running (pid %ld, pid file %s)\n",
                 static_cast<long>(pidFile_.otherPid()), path);
    return false;
}

void Daemon::handLogFilesToDaemonUser() {
    Config& config = Config::current();
    std::string dir = config.copyActiveValue("logDir");
    for (const char* name : {"connects", "log"})
        if (::chown((dir + "/" + name).c_str(), config.uid(), config.gid()) != 0) {
            // a log file that does not exist yet is made by the daemon user itself
        }
}

rlim_t Daemon::raiseDescriptorLimit() {
    // Connections that wait for their greeting or their request hold one
    // descriptor each; a command session holds a few more (tool pipes,
    // files, the local files its session links) for each of
    // maxOpenConnections.
    int sessions = 10;
    try {
        sessions = std::max(0, std::min(Config::current().getActiveInt("maxOpenConnections"), 100000));
    } catch (Exception* e) {
        ExceptionPtr owned(e);
    }
    rlim_t perSession = kDescriptorsPerSession + Session::kMaxLinkedFiles;
    rlim_t needed = kBaseDescriptors + kWaitingConnections + perSession * static_cast<rlim_t>(sessions);
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        // a limit that cannot be raised stays; connections beyond it wait
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 && ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    }
    return limit.rlim_cur;
}

void Daemon::dropPrivileges() {
    Config& config = Config::current();
    gid_t gid = static_cast<gid_t>(config.gid());
    // The daemon user's own groups (the drive group among them) in place of
    // root's; its group alone when they cannot be read.
    if (::geteuid() == 0 && ::initgroups(config.user().c_str(), gid) != 0) ::setgroups(1, &gid);
    if (::setgid(gid) != 0 || ::setuid(static_cast<uid_t>(config.uid())) != 0) {
        // the reload reports a daemon that does not run as its user
    }
    ::umask(077);
    ::unsetenv("HOME");
}

void Daemon::logStart() {
    time_t now = ::time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char line[128];
    std::snprintf(line, sizeof line, "*** Spindrake Pro %s, %04d-%02d-%02d %02d:%02d", SPINDRAKE_VERSION,
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
    log(1, line);
    std::snprintf(line, sizeof line, "uid = %d, euid = %d, gid = %d, egid = %d", static_cast<int>(::getuid()),
                  static_cast<int>(::geteuid()), static_cast<int>(::getgid()), static_cast<int>(::getegid()));
    log(1, line);
}

void Daemon::endLeftoverTools() {
    // With the daemon user's rights only: nothing but our own is signalled.
    std::string dir = Config::current().copyActiveValue("logDir");
    if (dir.empty()) return;
    std::string path = dir + "/children";
    int ended = ChildRegistry::endLeftovers(path);
    if (ended > 0) log(1, "ended " + std::to_string(ended) + " tools left by a run before");
    ChildRegistry::recordIn(path);
}

void Daemon::initialiseSharedState() {
    Config& config = Config::current();
    Server::setWriterLink(&EngineWriterLink::instance());
    Store::setWritingCheck(WriterTable::isWriting);
    // A reload changes the writers; it runs while no command session is
    // open, so no job waits in the old queues.
    config.setAfterReload([] { WriterQueues::initQueues(Config::current()); });
    config.reload();
    WriterQueues::initQueues(config);
    // The statistics: the history from the sessions log, every job report
    // from now on, and the status port.
    Status& status = Status::instance();
    Server::setJobReportListener(
        [&status](const Server& server, const JobReport& report) { status.addJob(server, report); });
    status.start();
}

void Daemon::installSignalHandlers() {
    SignalWatch::install(theLog);
}

void Daemon::setConnectionHandlers() {
    ConnectionHandlers::setCommand([](Socket& socket) {
        ServerPro server(socket);
        server.run();
    });
    ConnectionHandlers::setHttp(HTTPServer::handle);
    SessionRegistry::instance().installReloadGate(Config::current());
}

void Daemon::serve() {
    // Accepts on this thread and on the pool's; a failing accept ends the
    // daemon (uncaught).
    auto* pool = new ConnectionPool(*listener_, Spindrake::serve, "Connection", ConnectionPool::kKeptThreads);
    pool->run();
}
