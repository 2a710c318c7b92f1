// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <map>
#include <string>

#include "JsonLine.h"

// What a finished disc job did, gathered from the server's lines: the
// writers it used (number and identity from the reservation notes), the
// medium asked for, the kilobytes written, whether the disc was verified
// and closed. Turns them into the client's closing sentence, so that the
// user reads what happened instead of the server's final reply. Works on
// text alone.
class JobReport {
public:
    // kind: "burn", "blank", "copy", "image", "read".
    explicit JobReport(const std::string& kind, const std::string& medium = "");

    // One line of the server as it came.
    void take(const std::string& line);

    // The closing sentence of a job that succeeded.
    std::string words() const;
    // The same facts for --json.
    void addTo(JsonLine& json) const;

    // The server's reservation note ("The CD-writer No. 4 (...) was reserved
    // for 10 minutes.") in the client's words; "" for another text.
    static std::string reservationInWords(const std::string& note);

    struct Writer {
        int number = 0;
        std::string description;
    };
    const std::map<int, Writer>& writers() const { return writers_; }
    // -1 when the server told none
    long long kilobytes() const;
    bool verified() const { return verified_; }

private:
    std::string medium() const;
    std::string writerWords() const;
    void recorderLine(int writer, const std::string& text);

    std::string kind_, medium_, inserted_, cdType_;
    std::map<int, long long> recorded_;  // KB of the recorder's tracks, by writer prefix (a copy each)
    std::map<int, Writer> writers_;  // by the writer prefix of the lines (0 without)
    long long kilobytes_ = -1;
    long long capacityKB_ = -1;
    bool dvd_ = false;
    bool verifying_ = false, verified_ = false, closed_ = false;
};
