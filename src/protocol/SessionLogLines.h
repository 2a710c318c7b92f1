// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>
#include <string>

struct JobReport;

// The lines and names of the per-connection logs in the log directory: the
// "connects" line of every command connection, the "sessions" and
// "CDinfos" lines of the job report, the name of a tool-output file, and the
// time texts they share. Plain text, no files.
class SessionLogLines {
public:
    // "YYYYMMDD hh:mm:ss", local time.
    static std::string timeStamp(time_t when);
    // "hh:mm:ss", the hours wrapping at 24.
    static std::string duration(long seconds);
    // The text as one word: every blank and control character replaced by "_".
    static std::string underscored(const std::string& text);
    // A user name made safe as one path component: no "/", never "", "."
    // or "..".
    static std::string pathComponent(const std::string& name);

    // Client text in these lines has its control characters replaced by
    // "_"; the sessions log, which is read back by words, its blanks too.
    // connect time stamp, user name in 20 columns, duration, bytes received
    // in 10 columns, newline.
    static std::string connectsLine(time_t connectTime, const std::string& user, long seconds, unsigned bytesReceived);
    // now, user, session duration, time since the reservation, written
    // bytes, job word, result, the project texts when given, newline.
    static std::string sessionsLine(time_t now, const std::string& user, long sessionSeconds, long reservedSeconds,
                                    const JobReport& report, const std::string* projectInfo);
    static std::string cdInfosLine(const JobReport& report);
    // logDir + "/" + user + "/" + connect time as YYYYMMDDhhmmss + "." +
    // counter in at least three digits.
    static std::string toolLogName(const std::string& logDir, const std::string& user, time_t connectTime, int counter);
};
