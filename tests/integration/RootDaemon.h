#pragma once

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <utility>
#include <vector>

#include "net/DaemonClient.h"
#include "support/Child.h"
#include "support/DaemonRoot.h"
#include "support/FreePort.h"

// A daemon on a root that outlives it: it can be killed and started again
// on the same spool.
class RootDaemon {
public:
    RootDaemon(const std::string& settings, const std::vector<std::pair<std::string, std::string>>& files = {})
        : RootDaemon(DriveLayout(), settings, files) {}
    // Other drives than the two CD writers.
    RootDaemon(const DriveLayout& layout, const std::string& settings,
               const std::vector<std::pair<std::string, std::string>>& files = {})
        : root_(layout), port_(freeLoopbackPort()) {
        root_.dir().write("etc/config", "portNo " + std::to_string(port_) + "\nlogLevel 3\n" + settings);
        for (const auto& file : files) root_.dir().write(file.first, file.second);
    }
    // A sanitizer's report on the daemon's standard error fails the test
    // that ran it (a daemon that halted on one only shows as a closed
    // connection otherwise).
    ~RootDaemon() {
        if (!child_) return;
        const std::string& output = child_->readAll(1);
        for (const char* report : {"ThreadSanitizer", "AddressSanitizer", "LeakSanitizer", "runtime error:"})
            if (output.find(report) != std::string::npos) ADD_FAILURE() << "the daemon reported:\n" << output;
    }
    const DaemonRoot& root() const { return root_; }
    std::string path(const std::string& name) const { return root_.path(name); }
    int port() const { return port_; }
    pid_t pid() const { return child_ ? child_->pid() : -1; }
    std::string log() const { return TempDir::readFile(path("log/log")); }

    // Starts the daemon; true once it serves its port.
    bool start() {
        child_.reset(new Child({daemontest::kDaemon, "--config=" + path("etc/config"), "--fg"}, root_.environment()));
        return daemontest::eventually(
            [&] {
                daemontest::Client probe(port_);
                if (!probe.connected()) return false;
                ::shutdown(probe.fd(), SHUT_WR);
                return probe.readLine(60) == "<eof>";
            },
            60);
    }
    // Ends it at once, as a crash or a power failure would.
    void kill() {
        ::kill(child_->pid(), SIGKILL);
        child_->wait();
        child_.reset();
    }

private:
    DaemonRoot root_;
    int port_;
    std::unique_ptr<Child> child_;
};
