// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/Reap.h"
#include "support/TextCount.h"

// Runs the built tools (and real Debian tools) from the tests with argument
// vectors, standard output and standard error merged as the server reads
// them, and a temporary directory per test.
namespace simtest {

struct Result {
    int status = -1;
    std::string output;
    bool has(const std::string& text) const { return output.find(text) != std::string::npos; }
    // Lines that begin with text.
    int lines(const std::string& text) const {
        int n = 0;
        std::string::size_type at = 0;
        while (at < output.size()) {
            if (output.compare(at, text.size(), text) == 0) n++;
            at = output.find('\n', at);
            if (at == std::string::npos) break;
            at++;
        }
        return n;
    }
    // How often text stands in the output (overlapping places counted).
    size_t count(const std::string& text) const { return ::count(output, text); }
};

inline std::string tool(const std::string& name) {
    return std::string(SPINDRAKE_BUILD_DIR) + "/bin/" + name;
}

inline bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string list = path != nullptr ? path : "/usr/bin:/bin";
    std::string::size_type from = 0;
    while (from <= list.size()) {
        std::string::size_type at = list.find(':', from);
        std::string dir = list.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return false;
}

inline void execute(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The output until its end or the limit (a limit for a hung tool); false
// in ended when the limit passed.
inline std::string drain(int fd, bool* ended = nullptr, int limitSeconds = testwait::kToolLimitSeconds) {
    std::string text;
    bool complete = testwait::readToEnd(fd, text, testwait::after(limitSeconds));
    if (!complete) text += "\n<no end of output within " + std::to_string(limitSeconds) + " s>\n";
    if (ended != nullptr) *ended = complete;
    close(fd);
    return text;
}

inline int reap(pid_t pid) {
    int status = testwait::reapWithin(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The first program's standard output feeds the second's standard input
// (first may be empty: the second then reads /dev/null).
inline Result pipeline(const std::vector<std::string>& first, const std::vector<std::string>& second,
                       const std::vector<std::string>& env = {}, bool keepErrors = true,
                       int limitSeconds = testwait::kToolLimitSeconds) {
    int out[2], feed[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(feed, O_CLOEXEC) != 0) return {};
    pid_t producer = -1;
    if (!first.empty()) {
        producer = fork();
        if (producer == 0) {
            dup2(feed[1], 1);
            dup2(out[1], 2);
            execute(first, env);
        }
    }
    pid_t consumer = fork();
    if (consumer == 0) {
        int input = first.empty() ? open("/dev/null", O_RDONLY) : feed[0];
        dup2(input, 0);
        dup2(out[1], 1);
        dup2(keepErrors ? out[1] : open("/dev/null", O_WRONLY), 2);
        execute(second, env);
    }
    close(feed[0]);
    close(feed[1]);
    close(out[1]);
    Result result;
    bool ended = true;
    result.output = drain(out[0], &ended, limitSeconds);
    if (!ended) {
        // a hung tool: both are killed, the status tells of the signal
        if (producer > 0) kill(producer, SIGKILL);
        kill(consumer, SIGKILL);
    }
    if (producer > 0) reap(producer);
    result.status = reap(consumer);
    return result;
}

inline Result run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                  int limitSeconds = testwait::kToolLimitSeconds) {
    return pipeline({}, argv, env, true, limitSeconds);
}

// Standard output alone (for tools that write data there).
inline Result runOutput(const std::vector<std::string>& argv) {
    return pipeline({}, argv, {}, false);
}

// A fresh directory below /tmp, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/spindrake-sim-XXXXXX";
        path_ = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace simtest
