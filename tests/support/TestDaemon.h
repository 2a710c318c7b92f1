// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The one fixture for every test that runs the real daemon.
//
//     TestDaemon daemon("anonymousUse off\n", {{"etc/accounts", "alice:9unWNl20wPo:\n"}});
//     ASSERT_TRUE(daemon.start()) << daemon.log();
//     daemontest::Client client(daemon.port());      // support/TestClient.h
//     ...
//     daemon.kill();                  // as a crash would; the root stays
//     ASSERT_TRUE(daemon.start());    // the same root, spool and port again
//
// The constructor lays out a temporary root and writes the configuration;
// nothing runs until start() (or launch() for a daemon that is not meant to
// serve). The daemon runs in the foreground on a free loopback port, its log
// in log/log of the root (or on its standard output with logToStdout).
//
// Layouts (Options::layout):
//   Writers     the daemon's directories and two virtual writers (or the
//               drives of Options::drives: DVD writers, a reader), the
//               simulation lines in etc/config-root; etc/config is
//               "portNo N", "logLevel 3", "connectionsPerAddress 1000"
//               and the lines given.
//   Simulation  the layout of scripts/simulation-config (the demo's); its
//               etc/config with "portNo N", its web port on a free port
//               too ("statusPortNo W", webPort()), "connectionsPerAddress
//               1000" and the lines given; the daemon user and group are
//               the test's own.
// A line given replaces the line of the same item; files are written after
// the configuration, so a test can also write etc/config itself.
//
// The fixture fails the running test, with the report's text, when the
// daemon printed a sanitizer report or died of a signal it did not send
// (kill() and stop() send theirs). It checks whenever it reaps the daemon or
// notices that it has gone (start, the waits, running()) and in its
// destructor, so also when the test ended early; a daemon still running then
// is killed first. Every wait has a limit for a hung daemon, never a timing
// assertion.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <utility>
#include <vector>

#include "support/Child.h"
#include "support/DaemonProcess.h"
#include "support/DaemonRoot.h"
#include "support/FreePort.h"
#include "support/TempDir.h"
#include "support/TestClient.h"

class TestDaemon {
public:
    using Files = std::vector<std::pair<std::string, std::string>>;
    enum Layout { Writers, Simulation };
    struct Options {
        std::string config;  // lines for etc/config
        Files files;         // (path below the root, content)
        Layout layout = Writers;
        DriveLayout drives;                // Writers: the virtual drives (two CD writers unless set)
        int port = 0;                      // 0: a free loopback port
        bool writeConfig = true;           // false: no etc/config (the daemon writes its defaults)
        bool foreground = true;            // false: without --fg (the daemon detaches)
        bool logToStdout = false;          // --stdout: the log goes to output()
        std::vector<std::string> prefix;   // runs in front of the daemon (setpriv ...)
        std::vector<std::string> command;  // a whole command line in place of the daemon's
    };

    explicit TestDaemon(const std::string& config = "", const Files& files = {}, Layout layout = Writers)
        : TestDaemon(optionsOf(config, files, layout)) {}
    explicit TestDaemon(const Options& options)
        : options_(options), port_(options.port > 0 ? options.port : freeLoopbackPort()) {
        if (options.layout == Writers)
            layOutWriters();
        else
            layOutSimulation();
        for (const auto& file : options.files) write(file.first, file.second);
    }
    ~TestDaemon() { end(SIGKILL); }
    TestDaemon(const TestDaemon&) = delete;
    TestDaemon& operator=(const TestDaemon&) = delete;

    // Starts the daemon unless it runs; true once it serves its port.
    bool start(int limitSeconds = 60) {
        if (!running()) launch();
        return waitUntilServing(limitSeconds) && (webPort_ == 0 || waitForWebPort(limitSeconds));
    }
    // Starts the daemon and returns at once (a run of this fixture that
    // still goes on is killed first).
    void launch() {
        end(SIGKILL);
        process_.reset(new DaemonProcess(commandLine(), environment_));
        checked_ = false;
        idleThreads_ = -1;
    }
    // SIGTERM, then waits for the end; the exit status (1000 + signal).
    int stop() { return end(SIGTERM); }
    // Ends it at once, as a crash or a power failure would.
    void kill() { end(SIGKILL); }
    // Stops it and starts it again on the same root.
    bool restart(int limitSeconds = 60) {
        stop();
        return start(limitSeconds);
    }
    // Waits for the daemon to end by itself; its exit status.
    int wait() {
        if (!process_) return -1;
        process_->wait();
        check(0);
        return process_->status();
    }
    // False once the daemon has ended (it is checked and reaped then).
    bool running() {
        if (!process_) return false;
        if (!process_->ended()) return true;
        check(0);
        return false;
    }
    void signal(int number) const {
        if (process_) process_->signal(number);
    }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    // What the daemon wrote on its standard output and error.
    std::string output() const { return process_ ? process_->output() : ""; }
    bool waitForOutput(const std::string& text, int limitSeconds = 60) {
        bool found = process_ && process_->waitForOutput(text, limitSeconds);
        running();
        return found;
    }

    int port() const { return port_; }
    // The web port of the Simulation layout (0 in the other).
    int webPort() const { return webPort_; }
    // A path below the daemon's root ("log/connects", "etc/ssl.pem").
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    std::string read(const std::string& name) const { return TempDir::readFile(path(name)); }
    void write(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << content;
    }
    void mkdir(const std::string& name) const { ::mkdir(path(name).c_str(), 0755); }
    // The environment the daemon runs with (on top of the test's own).
    const std::vector<std::string>& environment() const { return environment_; }
    // The disc files of the virtual writers, writer 1 first.
    const std::vector<std::string>& discs() const { return discs_; }
    // The virtual drives of the Writers layout (masters for the reader).
    const SimulatedDrives& drives() const { return writers_->drives(); }

    std::string log() const { return read("log/log"); }
    bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }
    bool waitForLog(const std::string& text, int limitSeconds = 60) {
        daemontest::eventually([&] { return logHas(text) || !running(); }, limitSeconds);
        return logHas(text);
    }

    // True once the daemon has bound its port and taken a first connection
    // (start-up, the first reload included, is then over): a peer that
    // connects and leaves at once sees the connection closed. False at once
    // when the daemon has ended.
    bool waitUntilServing(int limitSeconds = 60) {
        auto end = daemontest::Clock::now() + std::chrono::seconds(limitSeconds);
        while (daemontest::Clock::now() < end && running()) {
            if (takeIdleThreads()) return probe(limitSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // True once the web port takes connections (its thread opens it just
    // after the start); false at once when the daemon has ended.
    bool waitForWebPort(int limitSeconds = 60) {
        return daemontest::eventually([&] { return daemontest::Client(webPort_).connected() || !running(); },
                                      limitSeconds) &&
               running();
    }
    // The daemon's own threads, without connection threads (taken by the
    // first waitUntilServing of a run).
    int idleThreads() const { return idleThreads_; }
    // Waits until no connection thread is left.
    bool waitUntilIdle(int limitSeconds = 120) {
        return daemontest::eventually([&] { return daemontest::threadCount(pid()) <= idleThreads_ || !running(); },
                                      limitSeconds) &&
               running();
    }

    // The part of a program's output that is a sanitizer's report, from the
    // line that names the sanitizer on; "" when there is none.
    static std::string sanitizerReport(const std::string& output) {
        size_t first = std::string::npos;
        for (const char* marker : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error:"})
            first = std::min(first, output.find(marker));
        if (first == std::string::npos) return "";
        size_t line = output.rfind('\n', first);
        line = line == std::string::npos ? 0 : line + 1;
        // the rule line a report starts with
        if (line > 0) {
            size_t previous = output.rfind('\n', line - 2);
            previous = previous == std::string::npos ? 0 : previous + 1;
            if (output.compare(previous, 5, "=====") == 0) line = previous;
        }
        return output.substr(line, 16384);
    }

private:
    static Options optionsOf(const std::string& config, const Files& files, Layout layout) {
        Options options;
        options.config = config;
        options.files = files;
        options.layout = layout;
        return options;
    }

    // Every client of a test comes from the one loopback address, which the
    // daemon's limit per address is made against: a test of that limit sets
    // the item itself.
    static constexpr const char* kPerAddress = "connectionsPerAddress 1000\n";

    void layOutWriters() {
        writers_.reset(new DaemonRoot(options_.drives));
        root_ = writers_->dir().path();
        environment_ = writers_->environment();
        discs_ = writers_->drives().discs();
        writeConfig("portNo " + std::to_string(port_) + "\nlogLevel 3\n" + kPerAddress);
    }

    void layOutSimulation() {
        simulation_.reset(new TempDir("daemon"));
        root_ = *simulation_ / "sim";
        Child layout(
            {"/bin/bash", SPINDRAKE_SOURCE_DIR "/scripts/simulation-config", root_, SPINDRAKE_BUILD_DIR "/bin"});
        std::string printed = layout.readAll();
        if (layout.wait() != 0) ADD_FAILURE() << "simulation-config: " << printed;
        std::istringstream lines(printed);
        for (std::string line; std::getline(lines, line);) {
            if (line.find('=') == std::string::npos) continue;
            environment_.push_back(line);
            if (line.rfind("SPINDRAKE_VDRIVES=", 0) == 0) discs_ = splitAt(line.substr(18), ':');
        }
        writeConfig(merged(read("etc/config"), "portNo " + std::to_string(port_) + "\nstatusPortNo " +
                                                   std::to_string(freeLoopbackPort()) + "\n" + kPerAddress));
        // the web port in force: the fixture's, or the one the test gives
        std::istringstream written(read("etc/config"));
        for (std::string line; std::getline(written, line);) {
            size_t value = line.find_first_not_of(" \t=", line.find_first_of(" \t="));
            if (itemName(line) == "statusportno" && value != std::string::npos)
                webPort_ = std::atoi(line.c_str() + value);
        }
        // The daemon runs as whoever runs the tests.
        struct passwd* user = ::getpwuid(::geteuid());
        struct group* group = ::getgrgid(::getegid());
        if (user != nullptr && group != nullptr)
            write("etc/config-root", std::string("user ") + user->pw_name + "\ngroup " + group->gr_name + "\n");
    }

    void writeConfig(const std::string& base) const {
        if (options_.writeConfig) write("etc/config", merged(base, options_.config));
    }

    std::vector<std::string> commandLine() const {
        if (!options_.command.empty()) return options_.command;
        std::vector<std::string> argv = options_.prefix;
        argv.push_back(daemontest::kDaemon);
        argv.push_back("--config=" + path("etc/config"));
        if (options_.foreground) argv.push_back("--fg");
        if (options_.logToStdout) argv.push_back("--stdout");
        return argv;
    }

    // Ends the daemon with the signal unless it has ended; checks it and
    // returns its exit status.
    int end(int number) {
        if (!process_) return -1;
        if (!process_->reaped()) process_->signal(number);
        process_->wait();
        check(number);
        return process_->status();
    }

    // Fails the running test on a sanitizer report or on a death by a signal
    // other than the one the fixture sent; once a run.
    void check(int sentSignal) {
        if (checked_ || !process_ || !process_->reaped()) return;
        checked_ = true;
        std::string output = process_->output();
        int status = process_->status();
        if (status >= 1000 && status - 1000 != sentSignal)
            ADD_FAILURE() << "the daemon (pid " << process_->pid() << ") died of signal " << status - 1000 << " ("
                          << strsignal(status - 1000) << "); its output:\n"
                          << output.substr(output.size() > 16384 ? output.size() - 16384 : 0);
        std::string report = sanitizerReport(output);
        if (!report.empty()) ADD_FAILURE() << "the daemon reported:\n" << report;
    }

    // A peer that leaves at once sees the connection closed.
    bool probe(int limitSeconds) {
        daemontest::Client probe(port_);
        if (!probe.connected()) return false;
        ::shutdown(probe.fd(), SHUT_WR);
        bool closed = probe.readLine(limitSeconds) == "<eof>";
        return closed && running();
    }

    // True once the idle thread figure of this run is taken: the threads
    // while the main thread waits in accept() for its first connection. The
    // daemon starts its own threads before it accepts any, and no connection
    // thread can exist before the first one is accepted, so the figure is
    // exact (a count taken after a probe would catch the probe's thread
    // while it ends). Where the kernel does not tell the system call, the
    // figure is taken after the probe as a fallback.
    bool takeIdleThreads() {
        if (idleThreads_ >= 0) return true;
        std::string call = TempDir::readFile("/proc/" + std::to_string(pid()) + "/syscall");
        if (call.empty()) {
            if (!daemontest::Client(port_).connected()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        } else if (call.compare(0, kAccept4.size(), kAccept4) != 0) {
            return false;
        }
        idleThreads_ = daemontest::threadCount(pid());
        return true;
    }

    static std::vector<std::string> splitAt(const std::string& text, char separator) {
        std::vector<std::string> parts;
        std::istringstream in(text);
        for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
        return parts;
    }

    // The name of a configuration line ("name value", "name=value").
    static std::string itemName(const std::string& line) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) return "";
        size_t end = line.find_first_of(" \t=", start);
        std::string name = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }

    // The configuration text with the given lines: a line replaces the line
    // of the same item, other lines are added.
    static std::string merged(const std::string& config, const std::string& lines) {
        std::vector<std::string> result;
        std::istringstream base(config);
        for (std::string line; std::getline(base, line);) result.push_back(line);
        std::istringstream extra(lines);
        for (std::string line; std::getline(extra, line);) {
            bool replaced = false;
            for (std::string& existing : result)
                if (!line.empty() && existing.rfind("#", 0) != 0 && itemName(existing) == itemName(line)) {
                    existing = line;
                    replaced = true;
                }
            if (!replaced) result.push_back(line);
        }
        std::string text;
        for (const std::string& line : result) text += line + "\n";
        return text;
    }

    Options options_;
    int port_;
    std::unique_ptr<DaemonRoot> writers_;
    std::unique_ptr<TempDir> simulation_;
    std::string root_;
    int webPort_ = 0;
    std::vector<std::string> environment_;
    std::vector<std::string> discs_;
    std::unique_ptr<DaemonProcess> process_;
    bool checked_ = true;
    int idleThreads_ = -1;
    inline static const std::string kAccept4 = std::to_string(SYS_accept4) + " ";
};
