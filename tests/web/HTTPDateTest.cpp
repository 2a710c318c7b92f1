// SPDX-License-Identifier: GPL-2.0-or-later
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "TextSource.h"
#include "web/http/HTTPDate.h"
#include "web/http/HTTPTokenizer.h"

namespace {

// The words of a header value as the request parser hands them over.
std::vector<std::string> words(const std::string& value) {
    // The line end is needed twice: it stops the loop below, and it completes the last word, since
    // the tokenizer drops a word that the input cuts off.
    TextSource source(value + "\r\n");
    HTTPTokenizer tokenizer(source);
    std::vector<std::string> out;
    while (tokenizer.nextToken() == HTTPTokenizer::WORD) out.push_back(tokenizer.token());
    return out;
}

// Takes the month as 1 to 12 and the full year, so 2004, 3, 1 becomes tm_year 104, tm_mon 2,
// tm_mday 1. timegm reads the fields as UTC, so the expected values don't depend on the time zone
// of the machine.
time_t utc(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return timegm(&t);
}

}  // namespace

// A value that can't be parsed gives 0 and no exception. The weekday and the zone may be missing,
// but a weekday needs its comma and the time needs its seconds.
TEST(HTTPDate, ParsesTheDatesOfIfModifiedSince) {
    struct Case {
        const char* value;
        time_t expected;
    } cases[] = {
        {"Thu, 01 Jan 1970 00:01:00 GMT", 60},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sun, 06 Nov 1994 08:49:37", 784111777},
        {"Mon, 01 Mar 2004 00:00:00 GMT", utc(2004, 3, 1, 0, 0, 0)},
        {"Sun, 29 Feb 2004 12:00:00 GMT", utc(2004, 2, 29, 12, 0, 0)},
        {"Wed, 31 Dec 2003 23:59:59 GMT", utc(2003, 12, 31, 23, 59, 59)},
        // any word that is no month name up to Nov counts as December
        {"Fri, 31 Foo 2004 10:00:00 GMT", utc(2004, 12, 31, 10, 0, 0)},
        {"Sun, 06 Nov 1994 08:49", 0},
        {"Sun, 06 Nov 1969 08:49:37 GMT", 0},
        {"Sun 06 Nov 1994 08:49:37 GMT", 0},
        {"Sun, xx Nov 1994 08:49:37 GMT", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(HTTPDate::parse(words(c.value)), c.expected) << c.value;
}

TEST(HTTPDate, FormatsLastModifiedAndReadsItBack) {
    EXPECT_EQ(HTTPDate::format(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(HTTPDate::format(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    // Edge values for the round trip: 86399 is the last second of 1 January 1970, then come a leap
    // day, the last second of a leap year and single digits that need a leading zero.
    for (time_t t : {time_t(86399), utc(2000, 2, 29, 1, 2, 3), utc(2004, 12, 31, 23, 59, 59), utc(2023, 7, 4, 5, 6, 7),
                     utc(2036, 3, 1, 0, 0, 0)})
        EXPECT_EQ(HTTPDate::parse(words(HTTPDate::format(t))), t) << HTTPDate::format(t);
}
