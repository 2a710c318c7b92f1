// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "core/Mutex.h"
#include "core/String.h"
#include "core/StringBuffer.h"

class Thread;

// The server's one text log, the file "log" in the log directory. Entries
// are filtered by level, stamped with time, thread number and level, runs of
// identical entries are folded into "repeated N times", the file starts
// anew each day, and recent entries are kept in memory for the support form.
//
// The log knows nothing of the configuration: the configuration pushes the
// level, the support-form switch and the debug selection into it after every
// read, and gives it the source of the log directory.
class Log {
public:
    Log();
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // The process's default log, used by the free functions below; may be null.
    static Log* defaultLog();
    static void setDefault(Log* log);
    // Writes to the default log when there is one. A temporary is consumed.
    static void toDefault(int level, const char* text);
    static void toDefault(int level, String* text);

    // One entry. A temporary String passed in is consumed.
    void log(int level, const char* text);
    void log(int level, const String& text);
    void log(int level, String* text);
    void log(int level, const std::string& text) { log(level, text.c_str()); }
    // printf-style, at most 1,023 characters.
    void logf(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void vlogf(int level, const char* format, va_list args);
    // Class debug line: written when the level in force is above 8 or when
    // className occurs in the debug selection; the entry is
    // className + " " + text, written at the level in force.
    void debug(const char* className, const char* text);
    void debugf(const char* className, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool debugSelected(const char* className) const;
    // text at level 1, and "--> error" in the support text.
    void error(const char* text);
    // One entry from a signal handler: no lock and no allocation, straight
    // to the file without repeat folding or support text.
    void crashEntry(int level, const char* text);

    // true: the log goes to standard output; otherwise logDir + "/log" is
    // opened for appending.
    void open(bool toStandardOutput);
    // Closes and opens the log file again (SIGHUP), also after a reopen that
    // failed. Deferred to the next entry when the calling thread is in the
    // middle of writing one.
    void reopen();
    bool isOpen();
    // A copy of the support text; afterwards everything after its head is removed.
    std::string takeSupportText();

    // Settings pushed by the configuration.
    void setLevel(int level) { level_.store(level, std::memory_order_relaxed); }
    int level() const { return level_.load(std::memory_order_relaxed); }
    void setSupportForm(bool on) { supportForm_.store(on, std::memory_order_relaxed); }
    bool supportForm() const { return supportForm_.load(std::memory_order_relaxed); }
    void setDebugSelection(const std::string& selection);
    std::string debugSelection() const;
    // Where the log directory comes from; its errors (a missing item) reach
    // the callers of open and of the daily rotation.
    void setLogDirSource(std::function<std::string()> source);
    std::string logDir() const;

    // The clock, replaceable for tests of the daily rotation.
    void setClock(std::function<time_t()> clock);

private:
    void write(int level, const char* text);
    void rotateIfDayChanged(time_t now, int& hourDayAgo) REQUIRES(lock_);
    void appendSupport(const std::string& line, const std::string& entry) REQUIRES(lock_);
    void openFileLocked() REQUIRES(lock_);
    void reopenLocked() REQUIRES(lock_);
    void closeFileLocked() REQUIRES(lock_);
    void setFile(FILE* file) REQUIRES(lock_);
    time_t now() const;

    static constexpr int kMagic = 2411;
    int magic_ = 0;
    Mutex lock_;
    int repeatCount_ GUARDED_BY(lock_) = 0;
    std::string lastLine_ GUARDED_BY(lock_);
    int lastLevel_ GUARDED_BY(lock_) = 0;
    int lastHour_ GUARDED_BY(lock_) = -1;
    FILE* file_ GUARDED_BY(lock_) = nullptr;
    // file_'s descriptor and the local time's offset from UTC, for crashEntry.
    std::atomic<int> fd_{-1};
    std::atomic<long> utcOffset_{0};
    bool toStdout_ GUARDED_BY(lock_) = false;
    // open() was called: reopen() has a file to open again.
    bool opened_ GUARDED_BY(lock_) = false;
    std::atomic<bool> reopenPending_{false};
    std::string supportText_ GUARDED_BY(lock_);
    size_t headEnd_ GUARDED_BY(lock_) = 0, cutStart_ GUARDED_BY(lock_) = 0, cutEnd_ GUARDED_BY(lock_) = 0;
    int supportLines_ GUARDED_BY(lock_) = 0;
    std::atomic<Thread*> writerThread_{nullptr};

    std::atomic<int> level_{1};
    std::atomic<bool> supportForm_{true};
    mutable Mutex settingsLock_;
    std::string debugSelection_ GUARDED_BY(settingsLock_);
    std::atomic<bool> debugSelectionSet_{false};
    std::function<std::string()> logDirSource_ GUARDED_BY(settingsLock_);
    std::function<time_t()> clock_ GUARDED_BY(settingsLock_);
};

// The default log's operations, as every Part calls them.
void log(int level, const char* text);
void log(int level, const String& text);
void log(int level, String* text);
void log(int level, const std::string& text);
void logf3(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logf4(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug(const char* className, const char* text);
void debugf(const char* className, const char* format, ...) __attribute__((format(printf, 2, 3)));
