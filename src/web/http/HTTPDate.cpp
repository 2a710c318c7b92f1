// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/http/HTTPDate.h"

#include <cstdio>

namespace {

// Converts between HTTP date words and seconds since 1970 by plain calendar arithmetic in UTC.
// parse checks the shape of the words, reads the numbers through number and the month through
// month, and adds everything up; format goes the other way with the same month names. Failure is 0
// from parse and -1 from number.
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// For a common year; parse adds the leap day itself.
const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

long HTTPDate::number(const std::string& word) {
    // Nine digits at most: every field of a date fits, and nothing overflows.
    if (word.empty() || word.size() > 9) return -1;
    long value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Index among Jan .. Nov; any other word is December.
int HTTPDate::month(const std::string& word) {
    for (int m = 0; m < 11; ++m)
        if (word == kMonths[m]) return m;
    return 11;
}

time_t HTTPDate::parse(const std::vector<std::string>& words) {
    size_t i = 0;
    // A first word of three characters is taken as the weekday and must be followed by a comma;
    // the weekday itself is not checked.
    if (!words.empty() && words[0].size() == 3) {
        if (words.size() < 2 || words[1] != ",") return 0;
        i = 2;
    }
    // day month year hour : minute : second
    if (words.size() < i + 8) return 0;
    if (words[i + 4] != ":" || words[i + 6] != ":") return 0;
    long day = number(words[i]);
    int mon = month(words[i + 1]);
    long year = number(words[i + 2]);
    long hour = number(words[i + 3]);
    long minute = number(words[i + 5]);
    long second = number(words[i + 7]);
    if (day < 0 || year < 1970 || hour < 0 || minute < 0 || second < 0) return 0;
    // (year - 1969) / 4 counts the leap days of earlier years. For 06 Nov 1994 this is 8760 + 6 +
    // 304 + 6 - 1 = 9075 days, and with 08:49:37 the result is 784111777.
    long long days = (year - 1970) * 365LL + (year - 1969) / 4 + kDaysBeforeMonth[mon] + day - 1;
    // Months count from 0, so the current year's leap day is added from March on.
    if (mon >= 2 && year % 4 == 0) ++days;
    return static_cast<time_t>(days * 86400LL + hour * 3600LL + minute * 60LL + second);
}

std::string HTTPDate::format(time_t when) {
    struct tm t;
    gmtime_r(&when, &t);
    char text[96];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kWeekdays[t.tm_wday], t.tm_mday,
                  kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}
