// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

// A child program whose standard output comes back through a pipe; its
// standard error is ours. The destructor kills and reaps a child that is
// still running and closes the pipe.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs argv (searched in PATH) with standard input from /dev/null;
    // passFd, when not -1, becomes the child's descriptor 3. Throws Exception*.
    void start(const std::vector<std::string>& argv, int passFd);
    int outputFd() const { return out_; }
    // Waits for the child: its exit code, or 128 + the signal that ended it.
    int wait();

private:
    int pid_ = -1;
    int out_ = -1;
};
