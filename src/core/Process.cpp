// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Process.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/ChildRegistry.h"
#include "core/Exception.h"
#include "core/File.h"
#include "core/LineReader.h"
#include "core/Log.h"
#include "core/String.h"
#include "core/StringBuffer.h"

namespace {

// Runs an external program as a child with pipes on its standard streams and hands back its output
// and exit result. start prepares whatever needs memory or locks, forks, and leaves the steps up
// to execve to runChild. The parent then reads lines through reader_ or moves raw bytes with
// waitForIo, readStdout and writeStdin, and collects the child by getResult, terminate or the
// destructor. A pid_ of -1 means not started, and result_ stays below 0 until the child is reaped,
// so these two fields decide whether it may still be signalled or waited for.
void logAt(int level, const std::string& text) {
    if (Log* l = Log::defaultLog()) l->log(level, text);
}

std::string errorText(int error) {
    char text[256];
    // The GNU strerror_r may return a text of its own instead of filling the buffer, so the
    // returned pointer counts; the string copies it before the buffer goes.
    return strerror_r(error, text, sizeof text);
}

bool setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ((flags & O_NONBLOCK) != 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0);
}

// The exit result of a wait status.
int resultOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSTOPPED(status)) return Process::kStopped;
    // Death by SIGKILL (9) gives 1009, clear of the 0 to 255 a tool can return itself.
    if (WIFSIGNALED(status)) return Process::kSignalBase + WTERMSIG(status);
    return Process::kWaitFailed;
}

// Blocks until the child ends and maps its wait status to the exit result.
int waitChild(pid_t pid) {
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done < 0) return Process::kWaitFailed;
    return resultOf(status);
}

// The programs execv tries for a tool name: the path itself when it holds a
// slash, else every directory of PATH in turn (as execvp searches).
std::vector<std::string> programCandidates(const char* name) {
    std::vector<std::string> candidates;
    // Without candidates the child has nothing to execute, so an empty name ends in kExecFailed.
    if (name[0] == '\0') return candidates;
    if (std::strchr(name, '/') != nullptr) {
        candidates.emplace_back(name);
        return candidates;
    }
    // The server's PATH decides, even if setEnvironment gives the child another one.
    const char* path = ::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/bin:/usr/bin";
    size_t from = 0;
    for (;;) {
        size_t colon = dirs.find(':', from);
        std::string dir = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        // An empty entry means the current directory: with PATH "/bin::/opt" the name ls gives
        // /bin/ls, ./ls and /opt/ls.
        candidates.push_back((dir.empty() ? std::string(".") : dir) + "/" + name);
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    return candidates;
}

// --- used in the child between fork and exec: async-signal-safe only ---

void childTrace(int fd, const char* text) {
    if (fd >= 0) {
        ssize_t ignored = ::write(fd, text, std::strlen(text));
        (void)ignored;
    }
}

// Does by hand what printf would, because printf is not async-signal-safe. Digits come out lowest
// first and are copied back in reverse: 305 is held as 5, 0, 3 and appended as "305". The value
// must not be negative, and text needs room for the digits and the final zero.
void appendDecimal(char* text, long value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    char* end = text + std::strlen(text);
    while (n > 0) *end++ = digits[--n];
    *end = '\0';
}

// A descriptor that sits on 0, 1 or 2 would be overwritten by the dup2 of
// another one: give it a copy above them (close-on-exec like the original).
int aboveStandard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return copy >= 0 ? copy : fd;
}

// The tool starts with default signal handling and nothing blocked, whatever
// the server thread that forked it had set (an ignored or blocked SIGTERM
// would make terminate() wait for ever).
void resetSignals() {
    struct sigaction deflt;
    std::memset(&deflt, 0, sizeof deflt);
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &deflt, nullptr);
    }
    // Unblocking comes after the handlers are gone, since a signal pending by now is delivered at
    // that moment.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The daemon's rule for what it may run (none by default).
std::atomic<Process::ProgramCheck> programCheck{nullptr};

}  // namespace

void Process::setProgramCheck(ProgramCheck check) {
    programCheck = check;
}

Process::Process(const char* path) {
    const char* text = path != nullptr ? path : "";
    size_t n = ::strnlen(text, kArgSize - 1);
    // argv_[0] is owned like the other arguments; the slot behind it is null from the member's
    // initializer, so the list is terminated even when no argument is added.
    argv_[0] = new char[n + 1];
    std::memcpy(argv_[0], text, n);
    argv_[0][n] = '\0';
}

Process::~Process() {
    reader_.reset();
    // Our pipe ends go first: a child that cannot be signalled (another
    // user's) then sees its input end and its output break while we wait.
    closePipes();
    // Once the child was reaped its pid may belong to another process, so it is signalled only
    // while result_ is still below 0.
    if (pid_ > 0 && result_ < 0) {
        ::kill(pid_, SIGKILL);
        result_ = waitChild(pid_);
        ChildRegistry::ended(pid_);
    }
    debugf("Process", "~Process() %s %d result = %d", argv_[0], pid_, result_);
    if (outputCopy_ != nullptr) std::fclose(outputCopy_);
    for (int i = 0; i < argc_; ++i) delete[] argv_[i];
}

int Process::appendArg(const char* text) {
    // argv_ has 256 slots: the 255th entry goes into index 254 and the null behind it into 255,
    // the last one.
    if (argc_ >= kMaxArgs) throw new Exception("Process::addArg: to many args");
    size_t n = ::strnlen(text, kArgSize - 1);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    argv_[argc_++] = copy;
    argv_[argc_] = nullptr;
    return argc_;
}

int Process::addPlainArg(const char* text) {
    return appendArg(text != nullptr ? text : "");
}

int Process::addArg(const char* format, ...) {
    char text[kArgSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return appendArg(text);
}

int Process::addArg(String* text) {
    std::unique_ptr<String> owned(text);
    return appendArg(owned ? owned->cText() : "");
}

void Process::addArgs(const char* text) {
    if (text == nullptr) return;
    const char* p = text;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
        // Blanks at the end of the text leave an empty piece, which is not an argument. Quotes
        // have no meaning here: -t "a b" becomes the three arguments -t, "a and b".
        if (p > start) appendArg(std::string(start, p - start).c_str());
    }
}

void Process::setStdin(int fd) {
    // With this end set, openPipes makes no input pipe, so outPipe_[1] stays empty and writeStdin
    // answers EBADF.
    outPipe_[0].reset(fd);
}

void Process::setOutputCopy(const char* path) {
    if (outputCopy_ != nullptr) std::fclose(outputCopy_);
    outputCopy_ = nullptr;
    copyToLog_ = false;
    Log* l = Log::defaultLog();
    if (path != nullptr && l != nullptr && l->level() > 9) {
        File::makeParentDirs(path);
        outputCopy_ = std::fopen(path, "we");
        if (outputCopy_ != nullptr) return;
    }
    copyToLog_ = true;
}

void Process::openPipe(UniqueFd ends[2], const char* failure) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw new Exception("%s", failure);
    ends[0].reset(fds[0]);
    ends[1].reset(fds[1]);
}

void Process::openPipes(bool separateErr) {
    try {
        if (!outPipe_[0].valid()) openPipe(outPipe_, "outPipe failed");
        openPipe(inPipe_, "inPipe failed");
        if (separateErr) openPipe(errPipe_, "errPipe failed");
    } catch (Exception*) {
        // Gives back what was opened so far, including a descriptor from setStdin.
        closePipes();
        throw;
    }
}

void Process::closePipes() {
    for (UniqueFd* ends : {outPipe_, inPipe_, errPipe_}) {
        ends[0].reset();
        ends[1].reset();
    }
}

void Process::start(const char* workDir, bool separateErr) {
    if (pid_ != -1) throw new Exception("Process::start: already started");

    // Everything the child needs is prepared here: after the fork it may
    // only make async-signal-safe calls (other threads may hold locks).
    Log* l = Log::defaultLog();
    bool trace = l != nullptr && l->debugSelected("Process::start");
    std::string logDir = l != nullptr ? l->logDir() : std::string();
    // Keeps the path inside tracePath: 1,023 characters, 8 for "/childs/" and at most 10 digits of
    // pid make 1,041, and the final zero still fits into 1,100.
    if (logDir.size() > 1023) logDir.resize(1023);
    char tracePath[1100] = "";
    bool traceUsable = trace && !logDir.empty();
    if (traceUsable) {
        std::string prefix = logDir + "/childs/";
        File::makeParentDirs((prefix + "0").c_str());
        std::memcpy(tracePath, prefix.c_str(), prefix.size() + 1);
    }
    std::vector<std::string> candidates = programCandidates(argv_[0]);
    // The child tries the candidates in turn, so each one must pass, whether it exists or not. A
    // refusal leaves here before there are pipes or a process to clean up.
    if (ProgramCheck check = programCheck)
        for (const std::string& candidate : candidates) check(candidate);
    std::vector<const char*> programs;
    // These pointers lead into candidates, which must stay unchanged until the fork.
    for (const std::string& c : candidates) programs.push_back(c.c_str());
    programs.push_back(nullptr);

    std::vector<char*> environment = childEnvironment();
    openPipes(separateErr);

    // No signal handler of the server may run in the child before exec.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    // Taken before the fork so that the child can tell from getppid whether the daemon is still
    // its parent.
    pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child == 0)
        runChild(parent, workDir, separateErr, traceUsable ? tracePath : nullptr, programs.data(),
                 environment.empty() ? environ : environment.data());
    // Restored before the failure check, so a failed fork does not leave this thread with its
    // signals blocked.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (child < 0) {
        closePipes();
        throw new Exception("fork failed");
    }
    pid_ = child;
    // the child does the same; whichever comes first, the group exists
    // before it is recorded
    ::setpgid(child, child);
    ChildRegistry::started(child, argv_[0]);
    debugf("Process::start", "start() %s %d", argv_[0], pid_);
    // The child holds its own copies of these ends. If the write ends stayed open here, the reader
    // would not see the end of output when the child exits.
    outPipe_[0].reset();
    inPipe_[1].reset();
    errPipe_[1].reset();
    try {
        reader_.reset(new LineReader(separateErr ? errPipe_[0].get() : inPipe_[0].get()));
    } catch (const std::bad_alloc&) {
        // The child already runs at this point; pid_ is set, so the destructor still kills and
        // reaps it.
        throw new Exception("open inStream failed");
    }
}

void Process::setEnvironment(const char* name, const char* value) {
    // The = belongs to the prefix, so that setting HOME does not replace an entry for HOMEDIR.
    std::string prefix = std::string(name) + "=";
    for (std::string& entry : environment_)
        if (entry.compare(0, prefix.size(), prefix) == 0) {
            entry = prefix + value;
            return;
        }
    environment_.push_back(prefix + value);
}

// Takes the server's entries whose names are not overridden, then adds the object's own. The
// pointers lead into environ and environment_, so neither may change before the fork.
std::vector<char*> Process::childEnvironment() {
    std::vector<char*> list;
    if (environment_.empty()) return list;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const std::string& own : environment_)
            replaced = replaced || std::strncmp(*e, own.c_str(), own.find('=') + 1) == 0;
        if (!replaced) list.push_back(*e);
    }
    for (std::string& own : environment_) list.push_back(&own[0]);
    list.push_back(nullptr);
    return list;
}

void Process::runChild(pid_t parent, const char* workDir, bool separateErr, const char* tracePath,
                       const char* const* programs, char* const* environment) noexcept {
    resetSignals();
    // The tool dies with the daemon; a daemon already gone by now set no
    // signal for it. Its own group holds whatever it starts in turn.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(kExecFailed);
    ::setpgid(0, 0);
    // The numbers written to the trace mark how far the child got: one that ends in 3 points to
    // workDir, and a 5 means that no execve succeeded.
    int trace = -1;
    if (tracePath != nullptr) {
        char path[1100];
        std::memcpy(path, tracePath, std::strlen(tracePath) + 1);
        appendDecimal(path, ::getpid());
        trace = aboveStandard(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        childTrace(trace, "1\n");
    }

    int sources[3] = {outPipe_[0].get(), inPipe_[1].get(), separateErr ? errPipe_[1].get() : inPipe_[1].get()};
    int moved[3];
    // All three are lifted before the first dup2: were the output pipe on 0, putting the input
    // there would destroy it.
    for (int i = 0; i < 3; ++i) moved[i] = aboveStandard(sources[i]);
    for (int i = 0; i < 3; ++i) {
        // dup2 onto another number clears close-on-exec on the copy
        if (::dup2(moved[i], i) < 0) ::_exit(kExecFailed);
    }
    childTrace(trace, "2\n");

    // Entries may repeat or be -1; a second close merely fails, and 0 to 2 are by now the tool's
    // own streams.
    for (int fd : {outPipe_[0].get(), outPipe_[1].get(), inPipe_[0].get(), inPipe_[1].get(), errPipe_[0].get(),
                   errPipe_[1].get(), moved[0], moved[1], moved[2]}) {
        if (fd > 2 && fd != trace) ::close(fd);
    }
    // Close-on-exec is cleared in the child's own table, so tools forked by other threads do not
    // inherit the descriptor.
    for (int fd : keptOpen_)
        if (fd > 2) ::fcntl(fd, F_SETFD, 0);
    childTrace(trace, "3\n");

    // Entered before execve, so a relative program path is looked up from workDir.
    if (workDir != nullptr && ::chdir(workDir) != 0) ::_exit(kBadWorkDir);
    childTrace(trace, "4\n");

    for (const char* const* program = programs; *program != nullptr; ++program) ::execve(*program, argv_, environment);
    childTrace(trace, "5\n");
    if (trace >= 0) ::close(trace);
    ::_exit(kExecFailed);
}

const char* Process::readLine(int timeoutSeconds) {
    // There is no reader before start or after getResult; both look like the end of output to the
    // caller.
    if (!reader_) return nullptr;
    const char* line = reader_->readLine(timeoutSeconds);
    if (line != nullptr) copyLine(line);
    return line;
}

Process::TimedLine Process::readLineWithin(int timeoutSeconds) {
    TimedLine line;
    try {
        // This call is virtual, so a derived parser's readLine also serves readLineOrStop,
        // readReadyLines and run.
        line.text = readLine(timeoutSeconds);
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        // The time-out alone becomes a flag; release passes any other exception on without
        // deleting it.
        if (!e->is(Exception::Kind::TIMEOUT)) throw owned.release();
        line.timedOut = true;
    }
    return line;
}

const char* Process::readLineOrStop(int timeoutSeconds, const char* timeoutText) {
    TimedLine line = readLineWithin(timeoutSeconds);
    if (line.timedOut) stopAfterTimeout(timeoutText);
    return line.text;
}

void Process::stopAfterTimeout(const char* timeoutText) {
    // Comes first, so that the child is reaped and its result stored before the caller sees the
    // exception.
    terminate();
    throw new Exception(Exception::Kind::TIMEOUT, timeoutText);
}

void Process::copyLine(const char* line) {
    if (outputCopy_ != nullptr) {
        std::fputs(line, outputCopy_);
        std::fputc('\n', outputCopy_);
        std::fflush(outputCopy_);
    } else if (copyToLog_) {
        char head[24];
        std::snprintf(head, sizeof head, "S%05d ", static_cast<int>(pid_));
        logAt(5, std::string(head) + line);
    }
}

bool Process::isLineReady() const {
    return reader_ && reader_->isLineReady();
}

int Process::getResult() {
    debugf("Process::getResult", "getResult() %d %d", static_cast<int>(pid_), result_);
    // A child can be reaped once, so a result already stored is returned again without another
    // wait.
    if (pid_ == -1 || result_ >= 0) return result_;
    reader_.reset();
    // nothing can be written to the child any more; one that reads its
    // input to the end must not keep us waiting
    closeStdin();
    result_ = waitChild(pid_);
    ChildRegistry::ended(pid_);
    return result_;
}

int Process::terminate() {
    if (pid_ > 0 && result_ < 0) {
        ::kill(pid_, SIGTERM);
        // a tool that does not heed it is not waited for for ever
        if (!endsWithin(kTerminateGraceSeconds)) ::kill(pid_, SIGKILL);
    }
    return getResult();
}

bool Process::endsWithin(int seconds) {
    // Looks 20 times a second: 5 seconds make 100 looks with 50 ms after each.
    for (int step = 0; step < seconds * 20; ++step) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Stored here so that the getResult at the end of terminate does not wait for a pid
            // already reaped.
            result_ = resultOf(status);
            ChildRegistry::ended(pid_);
            return true;
        }
        if (done < 0 && errno != EINTR) return false;
        ::usleep(50000);
    }
    return false;
}

// Sends the request and returns without waiting, unlike terminate, so the child still has to be
// collected by getResult or the destructor.
void Process::kill() {
    if (pid_ <= 0 || result_ >= 0) return;
    std::string pid = std::to_string(pid_);
    logAt(5, "kill " + pid);
    int sent = ::kill(pid_, SIGTERM);
    // Saved at once, since the logging below may change errno.
    int error = errno;
    logAt(5, "kill " + pid + " = " + std::to_string(sent));
    if (sent == 0) return;
    logAt(5, "kill " + std::to_string(error) + " " + errorText(error));
    // Never follow or truncate what another user may have put there: the
    // marker only has to exist.
    std::string marker = "/tmp/KVXcancel-" + pid;
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A marker that already exists makes open fail, which serves as well as a new one.
    if (fd >= 0) ::close(fd);
}

int Process::run() {
    return run(0, nullptr);
}

int Process::run(int timeoutSeconds, const char* timeoutText) {
    start(nullptr, false);
    // run() gives the caller no chance to write to the child
    closeStdin();
    // 0 waits without limit: no line then times out
    while (readLineOrStop(timeoutSeconds, timeoutText) != nullptr) {
    }
    return getResult();
}

void Process::closeStdin() {
    outPipe_[1].reset();
}

int Process::releaseStdout() {
    // inPipe_[0] is empty afterwards, so readStdout answers EBADF, waitForIo no longer watches the
    // pipe and the destructor leaves it open.
    return inPipe_[0].release();
}

ssize_t Process::readStdout(char* buffer, size_t length) {
    if (!inPipe_[0].valid()) {
        errno = EBADF;
        return -1;
    }
    setNonBlocking(inPipe_[0].get());
    ssize_t n;
    do {
        n = ::read(inPipe_[0].get(), buffer, length);
    } while (n < 0 && errno == EINTR);
    // 0 is the end of output, unlike the -1 with EAGAIN of a pipe that is merely empty.
    return n;
}

ssize_t Process::writeStdin(const char* data, size_t length) {
    if (!outPipe_[1].valid()) {
        errno = EBADF;
        return -1;
    }
    setNonBlocking(outPipe_[1].get());
    ssize_t n;
    do {
        // May take just part of the data; the caller has to offer the rest again.
        n = ::write(outPipe_[1].get(), data, length);
    } while (n < 0 && errno == EINTR);
    return n;
}

Process::IoReady Process::waitForIo(int pipes, int timeoutSeconds, const Process* errorsOf,
                                    const Process* inputOf) const {
    const Process& errorSource = errorsOf != nullptr ? *errorsOf : *this;
    const Process& inputSink = inputOf != nullptr ? *inputOf : *this;
    struct pollfd fds[3];
    // An index of -1 marks a pipe that is not watched and keeps its flags false below.
    int n = 0, out = -1, err = -1, in = -1;
    if ((pipes & OUTPUT) != 0 && inPipe_[0].valid()) fds[out = n++] = {inPipe_[0].get(), POLLIN, 0};
    if ((pipes & ERRORS) != 0 && errorSource.errPipe_[0].valid())
        fds[err = n++] = {errorSource.errPipe_[0].get(), POLLIN, 0};
    if ((pipes & INPUT) != 0 && inputSink.outPipe_[1].valid())
        fds[in = n++] = {inputSink.outPipe_[1].get(), POLLOUT, 0};
    IoReady ready;
    // timedOut stays false here, which tells nothing left to watch from a wait that ran out.
    if (n == 0) return ready;
    // poll counts in milliseconds: 60 becomes 60,000, while 2,147,483 seconds and more are capped
    // at INT_MAX instead of overflowing.
    int wait = timeoutSeconds <= 0 ? -1 : timeoutSeconds < INT_MAX / 1000 ? timeoutSeconds * 1000 : INT_MAX;
    int count;
    while ((count = ::poll(fds, static_cast<nfds_t>(n), wait)) < 0) {
        if (errno != EINTR) throw new Exception("poll failed: %s", errorText(errno).c_str());
    }
    ready.timedOut = count == 0;
    // Any event counts, not just POLLIN, since a pipe whose writer has gone may report POLLHUP
    // alone; the read that follows then returns 0.
    ready.output = out >= 0 && fds[out].revents != 0;
    ready.errors = err >= 0 && fds[err].revents != 0;
    ready.input = in >= 0 && fds[in].revents != 0;
    ready.inputClosed = in >= 0 && (fds[in].revents & (POLLERR | POLLHUP)) != 0;
    return ready;
}

void Process::logCommandLine() const {
    logAt(4, std::string("Process: \"") + argv_[0] + "\"");
    for (int i = 1; i < argc_; ++i) {
        // One blank less from 10 on keeps the colons of arguments 1 to 99 in one column.
        std::string line = i < 10 ? "       " : "      ";
        line += std::to_string(i) + ": \"" + argv_[i] + "\"";
        logAt(4, line);
    }
}

StringBuffer& Process::toString(StringBuffer& buffer) const {
    buffer.append("Process: <").append(argv_[0]);
    // Arguments are joined by single blanks without quotes, so one that contains a blank cannot be
    // told from two.
    for (int i = 1; i < argc_; ++i) buffer.append(' ').append(argv_[i]);
    return buffer.append('>');
}
