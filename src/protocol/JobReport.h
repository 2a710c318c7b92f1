// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>
#include <string>

// What a finished job tells the command session for its report: the job
// word and result, and the figures of the writer entry it ran on.
struct JobReport {
    std::string jobWord;
    std::string result;     // "OK" or the failure text
    time_t reservedAt = 0;  // when the writer was reserved
    long long writtenBytes = 0;

    // The "CDinfos" line, from the writer entry.
    int writerNumber = 0;
    int speed = 0;
    int copies = 0;
    std::string mediumType;  // up to 14 columns
    std::string mediumKind;  // up to 2 columns, "CD" or "DV"
    int sizeMB = 0;
    int writeSeconds = 0;
    int verifySeconds = 0;
    int errorCode = 0;
    std::string writerDescription;
};
