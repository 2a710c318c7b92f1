// SPDX-License-Identifier: GPL-2.0-or-later
#include "protocol/SessionLogLines.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/LogText.h"
#include "protocol/JobReport.h"

namespace {

struct tm localTime(time_t when) {
    struct tm t;
    // localtime_r fills the caller's struct, so threads that format times at once share no static
    // buffer.
    localtime_r(&when, &t);
    return t;
}

// printf into a string of whatever length the values need.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list again;
    // The measuring call uses up args, so the second pass needs its own copy, taken beforehand.
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    // One byte more for the terminating zero; a negative length (a formatting error) still gives a
    // one-byte buffer.
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1);
    std::vsnprintf(text.data(), text.size(), pattern, again);
    va_end(again);
    return text.data();
}

}  // namespace

std::string SessionLogLines::timeStamp(time_t when) {
    struct tm t = localTime(when);
    char text[80];
    std::snprintf(text, sizeof text, "%04d%02d%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string SessionLogLines::duration(long seconds) {
    if (seconds < 0) seconds = 0;
    char text[80];
    // Whole days drop out: 90061 seconds give "01:01:01".
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
}

std::string SessionLogLines::underscored(const std::string& text) {
    return LogText::word(text);
}

std::string SessionLogLines::pathComponent(const std::string& name) {
    std::string result = name;
    for (char& c : result)
        if (c == '/') c = '_';
    // These three would name no entry of their own in a path; the prefix makes ".." into "_.." and
    // an empty name into "_".
    if (result.empty() || result == "." || result == "..") result = "_" + result;
    return result;
}

std::string SessionLogLines::connectsLine(time_t connectTime, const std::string& user, long seconds,
                                          unsigned bytesReceived) {
    return format("%s %-20s ", timeStamp(connectTime).c_str(), LogText::printable(user).c_str()) +
           format("%s %10u\n", duration(seconds).c_str(), bytesReceived);
}

std::string SessionLogLines::sessionsLine(time_t now, const std::string& user, long sessionSeconds,
                                          long reservedSeconds, const JobReport& report,
                                          const std::string* projectInfo) {
    std::string line = format("%s %-20s ", timeStamp(now).c_str(), underscored(user).c_str()) +
                       duration(sessionSeconds) + " " + duration(reservedSeconds) + " " +
                       std::to_string(report.writtenBytes) + " " + report.jobWord + " " + underscored(report.result);
    // A non-null projectInfo must point to at least four strings; with null the line ends after
    // the result.
    if (projectInfo != nullptr)
        for (int i = 0; i < 4; ++i) line += " " + underscored(projectInfo[i]);
    return line + "\n";
}

std::string SessionLogLines::cdInfosLine(const JobReport& r) {
    // Widths are minimums: a longer value is kept whole and shifts the columns after it.
    return format("%-4d %4d %4d %14s %2s %6d %6d %6d %2d", r.writerNumber, r.speed, r.copies,
                  LogText::printable(r.mediumType).c_str(), r.mediumKind.c_str(), r.sizeMB, r.writeSeconds,
                  r.verifySeconds, r.errorCode) +
           " " + underscored(r.writerDescription) + "\n";
}

std::string SessionLogLines::toolLogName(const std::string& logDir, const std::string& user, time_t connectTime,
                                         int counter) {
    struct tm t = localTime(connectTime);
    char stamp[128];
    // The counter separates names with equal user and connect time: 7 ends in ".007", 1000 in
    // ".1000".
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d.%03d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, counter);
    return logDir + "/" + pathComponent(user) + "/" + stamp;
}
