// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "core/UniqueFd.h"

class LineReader;
class StringBuffer;
class String;

// Runs one external tool as a child process with pipes on its standard
// input, output and error, reads its output line by line (optionally with a
// time-out), copies every line to a file or to the log, and collects its
// exit result. Tool-specific parsers derive from it and override readLine.
//
// The object owns its argument copies, the server's ends of the pipes, a
// descriptor given by setStdin, the line reader and the output copy file.
// Every descriptor is opened close-on-exec, so a tool inherits nothing but
// its own standard input, output and error, and those named by keepOpen. A started child is always
// reaped: getResult, terminate or at the latest the destructor (SIGKILL).
// An object is used once and belongs to the thread that created it.
//
// A tool leads a process group of its own and is recorded in the
// ChildRegistry while it runs. It gets SIGKILL when the daemon dies (the
// parent-death signal). The kernel ties that signal to the forking thread,
// and some kernels send it as soon as that thread ends; the tool is forked
// on the thread that owns its Process all the same, since that thread reaps
// the child before it ends (at the latest in the destructor), so no tool
// that is still needed can lose its thread. A Process must therefore never
// be handed to another thread to outlive the one that started it.
class Process {
public:
    static constexpr int kMaxArgs = 255;   // program path included
    static constexpr int kArgSize = 1024;  // an argument is cut at 1,023 characters

    // Exit results beside the tool's own exit code 0..255.
    static constexpr int kExecFailed = 128;
    static constexpr int kBadWorkDir = 129;
    static constexpr int kWaitFailed = 256;
    static constexpr int kStopped = 257;
    static constexpr int kSignalBase = 1000;  // + signal number
    static constexpr int kTerminateGraceSeconds = 5;

    // A check every program must pass before it is started (the daemon's
    // rule for what it may run): it throws Exception* to refuse one. Set at
    // start-up, before any tool runs; none by default.
    using ProgramCheck = void (*)(const std::string& program);
    static void setProgramCheck(ProgramCheck check);

    explicit Process(const char* path);
    virtual ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Formats one argument (printf style); returns the new argc. Throws
    // Exception* "Process::addArg: to many args" past 255 arguments.
    int addArg(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The text as one argument, unchanged, as above. (An addArg of one C
    // text would be ambiguous with the format above.)
    int addPlainArg(const char* text);
    int addPlainArg(const std::string& text) { return addPlainArg(text.c_str()); }
    // The text as one argument, unchanged; the string is deleted, also when
    // this throws.
    int addArg(String* text);
    // Each piece between blanks and tabs as one argument, taken literally.
    void addArgs(const char* text);

    // The child reads this descriptor instead of a new pipe; owned from now on.
    void setStdin(int fd);
    // The child keeps the server's descriptor fd open under its number (the
    // server keeps owning it).
    void keepOpen(int fd) { keptOpen_.push_back(fd); }
    // Lines read are copied to the file at path when the log level is above
    // 9, else (no path, lower level, file not opened) into the log at level 5.
    void setOutputCopy(const char* path);
    // The child gets name=value in its environment (in place of the
    // server's own value); the server's environment stays as it is.
    void setEnvironment(const char* name, const char* value);

    // Starts the child in workDir (null: the server's own); separateErr
    // gives standard error its own pipe, which the lines are then read from.
    // Throws Exception* before the fork (also the program check's refusal of
    // any program the name may run); afterwards the child reports
    // failures by its result: 128 not executed, 129 workDir not entered.
    void start(const char* workDir, bool separateErr);

    // The next output line, or null at the end of output; 0 waits without
    // limit, otherwise Exception* "timeout" (kind TIMEOUT). Valid until the
    // next call.
    virtual const char* readLine(int timeoutSeconds);
    bool isLineReady() const;

    // A line waited for at most a given time: text is the line, or null at
    // the end of output and when the time ran out (timedOut).
    struct TimedLine {
        const char* text = nullptr;
        bool timedOut = false;
    };
    // readLine without the time-out exception; the rest of a line that did
    // not arrive in time stays for the next call.
    TimedLine readLineWithin(int timeoutSeconds);
    // The lines the tool has ready, each handed to onLine (bool(const char*)).
    // False at the end of its output or when onLine asks to stop. The rest of
    // a line that does not arrive within a second waits for the next call.
    template <typename OnLine>
    bool readReadyLines(OnLine onLine) {
        do {
            TimedLine line = readLineWithin(1);
            if (line.timedOut) return true;
            if (line.text == nullptr || !onLine(line.text)) return false;
        } while (isLineReady());
        return true;
    }
    // readLine for a tool that must not be waited for any longer: when no
    // line comes in time the tool is terminated and Exception* timeoutText
    // of the kind TIMEOUT is thrown.
    const char* readLineOrStop(int timeoutSeconds, const char* timeoutText);
    // Terminates the tool and throws Exception* timeoutText of the kind
    // TIMEOUT: it was waited for long enough.
    [[noreturn]] void stopAfterTimeout(const char* timeoutText);

    // Waits for the child: its exit code, 257 stopped, 1000 + n ended by
    // signal n, 256 the wait failed; -1 never started. Collected once.
    int getResult();
    // SIGTERM to a running child, SIGKILL when it has not ended
    // kTerminateGraceSeconds later, then getResult.
    int terminate();
    // Cancels a child that may run under another user: SIGTERM, and when
    // that cannot be sent, the cancel marker "/tmp/KVXcancel-<pid>".
    void kill();
    // start(null, false), every line, getResult.
    int run();
    // As run, each line waited for as readLineOrStop does (0: without limit).
    int run(int timeoutSeconds, const char* timeoutText);

    // The server's ends of the pipes, -1 when there is none.
    int stdoutFd() const { return inPipe_[0].get(); }
    int stderrFd() const { return errPipe_[0].get(); }
    int stdinFd() const { return outPipe_[1].get(); }
    void closeStdin();
    // Hands the server's end of the output pipe to the caller, who owns it
    // from now on (as the next tool's standard input, say).
    int releaseStdout();
    // Raw, non-blocking transfers on the output and input pipes; the result
    // of read/write (-1 with EAGAIN when the pipe is empty/full).
    ssize_t readStdout(char* buffer, size_t length);
    ssize_t writeStdin(const char* data, size_t length);

    // The pipes waitForIo watches, combined with |.
    enum Pipe { OUTPUT = 1, ERRORS = 2, INPUT = 4 };
    // What a wait found; output and errors: the pipe has data or has ended.
    struct IoReady {
        bool output = false;
        bool errors = false;
        bool input = false;        // the input pipe takes data or was closed
        bool inputClosed = false;  // the child closed its end of the input pipe
        bool timedOut = false;
    };
    // Blocks until one of the pipes asked for that is still ours is ready,
    // for at most timeoutSeconds (0: without limit). The error pipe watched
    // is that of errorsOf when given: a tool whose output feeds this one
    // reports on its own; likewise the input pipe that of inputOf, the first
    // tool of a chain whose last one this is. Returns at once when none is
    // left to watch. Throws Exception* "poll failed: <reason>" when the wait
    // itself fails.
    IoReady waitForIo(int pipes = OUTPUT | INPUT, int timeoutSeconds = 0, const Process* errorsOf = nullptr,
                      const Process* inputOf = nullptr) const;

    // The command line into the log at level 4, one line per argument.
    void logCommandLine() const;
    // Appends "Process: <path arg1 arg2 ...>" and returns buffer.
    StringBuffer& toString(StringBuffer& buffer) const;

    pid_t getPid() const { return pid_; }
    int getArgc() const { return argc_; }
    const char* getArg(int index) const { return index >= 0 && index < argc_ ? argv_[index] : nullptr; }

protected:
    // Writes a line read to the output copy, if any.
    void copyLine(const char* line);

private:
    int appendArg(const char* text);
    void openPipes(bool separateErr);
    static void openPipe(UniqueFd ends[2], const char* failure);
    void closePipes();
    void runChild(pid_t parent, const char* workDir, bool separateErr, const char* tracePath, const char* const* programs,
                  char* const* environment) noexcept __attribute__((noreturn));
    // The child's environment, or an empty list for the server's own.
    std::vector<char*> childEnvironment();
    // Reaps the child if it ends within seconds.
    bool endsWithin(int seconds);

    int argc_ = 1;
    char* argv_[kMaxArgs + 1] = {};
    pid_t pid_ = -1;
    int result_ = -1;
    UniqueFd outPipe_[2];  // [0] child's standard input (or the setStdin descriptor), [1] ours
    UniqueFd inPipe_[2];   // [0] ours, [1] child's standard output
    UniqueFd errPipe_[2];  // [0] ours, [1] child's standard error
    std::unique_ptr<LineReader> reader_;
    std::vector<std::string> environment_;  // name=value, set for the child
    std::vector<int> keptOpen_;             // the server's, inherited by the child
    FILE* outputCopy_ = nullptr;
    bool copyToLog_ = false;
};
