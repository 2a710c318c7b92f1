// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>
#include <string>
#include <vector>

// The dates of HTTP headers, in UTC: the words of an "If-Modified-Since"
// value read into seconds since 1970, and a time written for
// "Last-Modified" as in Sun, 06 Nov 1994 08:49:37 GMT.
class HTTPDate {
public:
    // The words as the request tokenizer gives them ("Sun" "," "06" "Nov"
    // "1994" "08" ":" "49" ":" "37" "GMT"); the weekday is optional. 0 when
    // the words end before the seconds, a number is not one, or the year is
    // before 1970.
    static time_t parse(const std::vector<std::string>& words);
    static std::string format(time_t when);

private:
    // The decimal number of a word of digits, or -1.
    static long number(const std::string& word);
    static int month(const std::string& word);
};
