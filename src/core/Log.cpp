// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/Log.h"

#include <cstdarg>
#include <cstring>
#include <unistd.h>

#include "core/File.h"
#include "core/LogText.h"
#include "core/MutexLock.h"
#include "core/Thread.h"

namespace {

// Filters log entries by level, stamps them and appends them to one file. The log, debug and error
// calls end in write, which under lock_ folds repeats, rotates the file and feeds the support
// text; crashEntry goes straight to the descriptor, using atomics and a thread-local number. The
// settings have a lock of their own, settingsLock_, which write takes while it holds lock_, so
// code that holds settingsLock_ must not take lock_. The free functions find the log through this
// pointer and write nothing while it is null.
std::atomic<Log*> defaultLogPointer{nullptr};

// The log this thread is writing an entry to right now, if any: an entry
// that this thread starts while it writes one (a failure that logs itself,
// a signal handler) must not wait for the lock it already holds.
thread_local const Log* writingLog = nullptr;

// An entry that begins with this text ends the head of the support text early, see appendSupport.
constexpr char kIdleEntry[] = "waiting for request...";

// The number of the thread's last entry, for an entry from a signal handler.
thread_local int threadNumber = 0;

// Appends value with at least width digits.
char* putNumber(char* at, long value, int width) {
    // Digits are collected from the lowest up and put out in reverse: 7 with width 2 becomes "07".
    // Nothing is allocated, as crashEntry needs it.
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 20);
    while (n < width) digits[n++] = '0';
    while (n > 0) *at++ = digits[--n];
    return at;
}

// One line: newlines become "<br>", the other control characters but the
// tab (tools' output has them) "_".
std::string entryText(const char* text) {
    std::string entry;
    for (const char* p = text ? text : "<null>"; *p; ++p) {
        if (*p == '\n')
            entry += "<br>";
        else
            entry += LogText::isControl(*p) && *p != '\t' ? '_' : *p;
    }
    entry += '\n';
    return entry;
}

}  // namespace

// Opens no file: until open is called, write drops its entries, for the support text too.
Log::Log() : magic_(kMagic) {
    supportText_.reserve(8192);
}

Log::~Log() {
    if (defaultLogPointer.load() == this) defaultLogPointer.store(nullptr);
    MutexLock guard(lock_);
    closeFileLocked();
    magic_ = 0;
}

Log* Log::defaultLog() {
    return defaultLogPointer.load();
}

void Log::setDefault(Log* log) {
    defaultLogPointer.store(log);
}

void Log::toDefault(int level, const char* text) {
    if (Log* l = defaultLog()) l->log(level, text);
}

// A temporary is freed on both paths, by log when there is a default log and here when there is
// none.
void Log::toDefault(int level, String* text) {
    if (Log* l = defaultLog())
        l->log(level, text);
    else if (text != nullptr && text->isTemporary())
        delete text;
}

void Log::log(int level, const char* text) {
    write(level, text);
}

void Log::log(int level, const String& text) {
    write(level, text.cText());
}

void Log::log(int level, String* text) {
    write(level, text ? text->cText() : "<null>");
    if (text != nullptr && text->isTemporary()) delete text;
}

void Log::vlogf(int level, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    write(level, text);
}

void Log::logf(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vlogf(level, format, args);
    va_end(args);
}

bool Log::debugSelected(const char* className) const {
    if (level() > 8) return true;
    // Most servers select no class: the lock is not worth taking then.
    if (!debugSelectionSet_.load(std::memory_order_relaxed)) return false;
    MutexLock guard(settingsLock_);
    // A plain substring search: the selection "LogText" also selects the class name "Log".
    return !debugSelection_.empty() && debugSelection_.find(className) != std::string::npos;
}

void Log::debug(const char* className, const char* text) {
    if (!debugSelected(className)) return;
    std::string entry(className);
    entry += ' ';
    entry += text;
    // Using the level in force gets the entry past the filter in write, however low that level is.
    write(level(), entry.c_str());
}

void Log::debugf(const char* className, const char* format, ...) {
    if (!debugSelected(className)) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    debug(className, text);
}

void Log::error(const char* text) {
    write(1, text);
    // A thread in the middle of write already holds lock_ and would block itself here, so the mark
    // is left out.
    if (!supportForm() || writingLog == this) return;
    MutexLock guard(lock_);
    supportText_ += "--> error\n";
}

void Log::setDebugSelection(const std::string& selection) {
    MutexLock guard(settingsLock_);
    debugSelection_ = selection;
    debugSelectionSet_.store(!selection.empty(), std::memory_order_relaxed);
}

std::string Log::debugSelection() const {
    MutexLock guard(settingsLock_);
    return debugSelection_;
}

void Log::setLogDirSource(std::function<std::string()> source) {
    MutexLock guard(settingsLock_);
    logDirSource_ = std::move(source);
}

std::string Log::logDir() const {
    std::function<std::string()> source;
    {
        MutexLock guard(settingsLock_);
        // Copied so that the source runs without settingsLock_ and may itself use calls that take
        // it, such as debugSelected.
        source = logDirSource_;
    }
    return source ? source() : std::string();
}

void Log::setClock(std::function<time_t()> clock) {
    MutexLock guard(settingsLock_);
    clock_ = std::move(clock);
}

time_t Log::now() const {
    MutexLock guard(settingsLock_);
    // The clock runs with settingsLock_ held, so it must not call anything that takes this lock.
    return clock_ ? clock_() : ::time(nullptr);
}

void Log::open(bool toStandardOutput) {
    // Asked before the old file is closed: when the source throws, the log stays as it was.
    std::string dir = toStandardOutput ? std::string() : logDir();
    MutexLock guard(lock_);
    closeFileLocked();
    toStdout_ = toStandardOutput;
    opened_ = true;
    if (toStdout_)
        setFile(stdout);
    else
        setFile(std::fopen((dir + "/log").c_str(), "ae"));
}

bool Log::isOpen() {
    MutexLock guard(lock_);
    return file_ != nullptr;
}

void Log::setFile(FILE* file) {
    file_ = file;
    // Kept in step with file_, so that crashEntry can find the descriptor without the lock.
    fd_.store(file != nullptr ? ::fileno(file) : -1);
}

void Log::closeFileLocked() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    setFile(nullptr);
}

void Log::openFileLocked() {
    std::string dir;
    try {
        dir = logDir();
    } catch (...) {
        // The log then counts as closed, but opened_ stays set, so a later reopen tries again.
        setFile(nullptr);
        throw;
    }
    setFile(std::fopen((dir + "/log").c_str(), "ae"));
}

void Log::reopen() {
    if (writingLog == this) {
        reopenPending_ = true;
        return;
    }
    MutexLock guard(lock_);
    reopenLocked();
}

void Log::reopenLocked() {
    // Also when the file is missing: a reopen that failed (the directory
    // moved away while the logs were rotated) is mended by the next one.
    if (toStdout_ || !opened_) return;
    closeFileLocked();
    openFileLocked();
}

void Log::rotateIfDayChanged(time_t clock, int& hourDayAgo) {
    // The day has changed when the hour falls below that of the last new entry. After 23:50, an
    // entry at 00:05 on 2 March gives 0 < 23, and the time 24 hours back supplies the date of the
    // finished day, 1 March. The initial lastHour_ of -1 prevents a rotation at the first entry.
    time_t dayAgo = clock - 86400;
    struct tm t;
    localtime_r(&dayAgo, &t);
    hourDayAgo = t.tm_hour;
    if (level() <= 1 || toStdout_ || t.tm_hour >= lastHour_) return;
    // When this throws, the old file is still open and lastHour_ unchanged, so the next new entry
    // can try the rotation again.
    std::string dir = logDir();
    char date[40];
    std::snprintf(date, sizeof date, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::string name = dir + "/log-" + date + ".txt";
    std::fprintf(file_, "End of %s\n", name.c_str());
    closeFileLocked();
    std::string chosen = name;
    // A name already taken gets a letter after its extension, "a" first. When all 26 are taken,
    // rename replaces the file ending in "z".
    if (File::exists(chosen)) {
        for (char suffix = 'a'; suffix <= 'z'; ++suffix) {
            chosen = name + suffix;
            if (!File::exists(chosen)) break;
        }
    }
    std::rename((dir + "/log").c_str(), chosen.c_str());
    setFile(std::fopen((dir + "/log").c_str(), "ae"));
}

void Log::write(int level, const char* text) {
    if (magic_ != kMagic) return;
    int inForce = this->level();
    bool support = supportForm();
    // With the support form on, entries up to level 5 pass even above the level in force; they
    // reach the support text but not the file.
    if (!(support && level <= 5) && level > inForce) return;
    if (writingLog == this) return;
    Thread* self = Thread::currentThread();
    std::string entry = entryText(text);

    MutexLock guard(lock_);
    writerThread_.store(self);
    writingLog = this;
    try {
        if (reopenPending_) {
            reopenPending_ = false;
            reopenLocked();
        }
        if (file_ == nullptr) {
            writerThread_.store(nullptr);
            // Each way out of write has to clear this, or later entries of the thread would be
            // dropped as nested ones.
            writingLog = nullptr;
            return;
        }
        // Compared without time, thread and level, so the same text from another thread continues
        // the run. Three equal entries give one line, and "repeated 2 times" once a different one
        // arrives.
        if (entry == lastLine_) {
            ++repeatCount_;
            lastLevel_ = level;
        } else {
            // Comes before the rotation, so that the count lands in the old file, behind the entry
            // it belongs to.
            if (repeatCount_ > 0) {
                if (lastLevel_ <= inForce) std::fprintf(file_, "repeated %d times\n", repeatCount_);
                repeatCount_ = 0;
            }
            time_t clock = now();
            int hour = 0;
            rotateIfDayChanged(clock, hour);
            lastHour_ = hour;
            struct tm t;
            localtime_r(&clock, &t);
            // Saved for crashEntry, since localtime_r must not be called in a signal handler.
            utcOffset_.store(t.tm_gmtoff);
            threadNumber = self ? self->getNumber() : 0;
            char head[64];
            std::snprintf(head, sizeof head, "%02d%02d%02d T%05d L%d ", t.tm_hour, t.tm_min, t.tm_sec,
                          self ? self->getNumber() : 0, level);
            std::string line = head + entry;
            // Tested again because the rotation leaves file_ null when the new file cannot be
            // opened.
            if (file_ != nullptr && level <= inForce) std::fputs(line.c_str(), file_);
            if (support) appendSupport(line, entry);
            lastLine_ = entry;
            lastLevel_ = level;
        }
        // Flushed each time, because crashEntry bypasses the stdio buffer and its line would
        // otherwise overtake older ones.
        if (file_ != nullptr) std::fflush(file_);
    } catch (...) {
        // a missing log directory item during rotation: the entry is lost,
        // the caller is not disturbed
    }
    writerThread_.store(nullptr);
    writingLog = nullptr;
}

void Log::crashEntry(int level, const char* text) {
    int fd = fd_.load();
    if (magic_ != kMagic || fd < 0 || level > this->level()) return;
    // Local time of day from the last known offset: 23:30 UTC with an offset of 3600 is 88200
    // seconds, which wraps to 1800, or 00:30. Before the first entry the offset is 0 and the time
    // is UTC.
    long seconds = static_cast<long>((::time(nullptr) + utcOffset_.load()) % 86400);
    if (seconds < 0) seconds += 86400;
    char line[512];
    char* at = putNumber(line, seconds / 3600, 2);
    at = putNumber(at, seconds / 60 % 60, 2);
    at = putNumber(at, seconds % 60, 2);
    *at++ = ' ';
    *at++ = 'T';
    at = putNumber(at, threadNumber, 5);
    *at++ = ' ';
    *at++ = 'L';
    at = putNumber(at, level, 1);
    *at++ = ' ';
    // Longer text is cut; the last byte of the buffer stays free for the newline.
    for (const char* p = text; *p != '\0' && at < line + sizeof line - 1; ++p)
        *at++ = LogText::isControl(*p) ? '_' : *p;
    *at++ = '\n';
    ssize_t written = ::write(fd, line, static_cast<size_t>(at - line));
    (void)written;
}

void Log::appendSupport(const std::string& line, const std::string& entry) {
    supportText_ += line;
    ++supportLines_;
    if (supportLines_ <= 200) {
        // While the head grows, the range to cut is empty and moves along at its end.
        headEnd_ = cutStart_ = cutEnd_ = supportText_.size();
        // Jumping to 200 closes the head, so the next line already belongs to the part that can be
        // cut.
        if (entry.compare(0, sizeof kIdleEntry - 1, kIdleEntry) == 0) supportLines_ = 200;
    }
    if (supportLines_ == 600) cutEnd_ = supportText_.size();
    if (supportLines_ >= 1000) {
        supportText_.erase(cutStart_, cutEnd_ - cutStart_);
        supportText_.insert(cutStart_, "<-- cut -->\n");
        cutEnd_ = supportText_.size();
        supportLines_ = 600;
    }
}

std::string Log::takeSupportText() {
    MutexLock guard(lock_);
    std::string copy = supportText_;
    supportText_.erase(headEnd_);
    cutStart_ = cutEnd_ = headEnd_;
    // Matches the text, now just the head; a head still short of 200 lines goes on growing.
    if (supportLines_ > 200) supportLines_ = 200;
    return copy;
}

void log(int level, const char* text) {
    Log::toDefault(level, text);
}

void log(int level, const String& text) {
    Log::toDefault(level, text.cText());
}

void log(int level, String* text) {
    Log::toDefault(level, text);
}

void log(int level, const std::string& text) {
    Log::toDefault(level, text.c_str());
}

void logf3(const char* format, ...) {
    Log* l = Log::defaultLog();
    if (l == nullptr) return;
    va_list args;
    va_start(args, format);
    l->vlogf(3, format, args);
    va_end(args);
}

void logf4(const char* format, ...) {
    Log* l = Log::defaultLog();
    if (l == nullptr) return;
    va_list args;
    va_start(args, format);
    l->vlogf(4, format, args);
    va_end(args);
}

void debug(const char* className, const char* text) {
    if (Log* l = Log::defaultLog()) l->debug(className, text);
}

void debugf(const char* className, const char* format, ...) {
    Log* l = Log::defaultLog();
    // Tested before formatting, so that a class not selected costs no formatting.
    if (l == nullptr || !l->debugSelected(className)) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    l->debug(className, text);
}
