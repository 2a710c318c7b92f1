// SPDX-License-Identifier: GPL-2.0-or-later
#include "config/ToolRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

#include "core/Exception.h"
#include "core/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole seconds left until the deadline, at least 1 while time is left,
// 0 when it has passed.
int secondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<int>((left + 999) / 1000);
}

// True once the child has ended; it stays waitable for the runner.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    return rc != 0 || info.si_pid == pid;
}

std::string commandLine(const std::string& path, std::initializer_list<const char*> arguments) {
    std::string text = path;
    for (const char* argument : arguments) text += std::string(" ") + argument;
    return text;
}

}  // namespace

ToolRun ToolRun::run(const std::string& path, std::initializer_list<const char*> arguments, const std::string& hint,
                     int limitSeconds) {
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(limitSeconds);
    auto timeout = [&] {
        return new Exception(String(String::tmp()
                                        ->append("Timeout running ")
                                        ->append(commandLine(path, arguments))
                                        ->append(" (no end within ")
                                        ->append(limitSeconds)
                                        ->append(" seconds)")),
                             String(hint));
    };
    // A Process that is left by an exception kills and reaps its child.
    Process process(path.c_str());
    for (const char* argument : arguments) process.addPlainArg(argument);
    process.setOutputCopy(nullptr);
    process.logCommandLine();
    process.start(nullptr, false);
    process.closeStdin();

    // A tool that overstays is cancelled first: the destructor's SIGKILL
    // cannot reach a setuid root gate, which ends on its cancel marker.
    auto cancelled = [&] {
        process.kill();
        return timeout();
    };
    std::vector<std::string> lines;
    for (;;) {
        int left = secondsLeft(deadline);
        if (left == 0) throw cancelled();
        Process::TimedLine line = process.readLineWithin(left);
        if (line.timedOut) throw cancelled();
        if (line.text == nullptr) break;
        if (lines.size() == kMaxLines) {
            // A tool that floods its output is not read to the end.
            ::kill(process.getPid(), SIGTERM);
            break;
        }
        lines.emplace_back(line.text);
    }
    // A tool that has closed its output may still be running.
    while (!hasEnded(process.getPid())) {
        if (secondsLeft(deadline) == 0) throw cancelled();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ToolRun(std::move(lines), process.getResult());
}
