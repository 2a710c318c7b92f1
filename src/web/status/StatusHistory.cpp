// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/StatusHistory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/HtmlText.h"
#include "core/MutexLock.h"
#include "web/pages/Translation.h"
#include "web/status/StatusCells.h"
#include "web/status/StatusFacts.h"

namespace {

// Keeps the latest jobs in a ring of kRows entries, each with its table cells already rendered,
// and counts totals beside them. A finished job comes in through add(), the old ones through
// readSessionsLog(); both end in addLocked(), which judges, counts, numbers, renders and stores
// the job. The lock guards the ring and the totals: addLocked() expects it to be held, and the
// reading methods return copies made under it. The log has to be read before the first live job is
// added, because that call ends by moving all counts into the totals from the log.
std::string blanks(std::string text) {
    for (char& c : text)
        if (c == '_') c = ' ';
    return text;
}

// The byte count of the sixth word, false when it is no number.
bool bytesOf(const std::string& word, long long& bytes) {
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoll reports an overflow only through errno and does not clear it on success, so an old
    // error would reject a good number.
    errno = 0;
    bytes = std::strtoll(word.c_str(), nullptr, 10);
    return errno == 0;
}

// The seconds of "hh:mm:ss", -1 when it is no such text.
long secondsOf(const std::string& word) {
    unsigned h = 0, m = 0, sec = 0;
    char end = 0;
    // The last %c catches anything after the seconds: "01:02:03x" fills four fields instead of
    // three and is refused.
    if (std::sscanf(word.c_str(), "%2u:%2u:%2u%c", &h, &m, &sec, &end) != 3 || m > 59 || sec > 59) return -1;
    return static_cast<long>(h * 3600 + m * 60 + sec);
}

std::string unknownOr(const std::string& text) {
    return text.empty() ? std::string("&ndash;") : HtmlText::escape(text);
}

}  // namespace

std::string StatusHistory::gigabytes(long long kb) {
    if (kb < 0) kb = 0;
    // One GB is 1048576 KB; adding half of that rounds to the nearest hundredth. 700000 KB give 67
    // hundredths, shown as 0.67.
    long long hundredths = (kb * 100 + 524288) / 1048576;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", hundredths / 100, hundredths % 100);
    return text;
}

std::string StatusHistory::isoDate(const std::string& date) {
    // Only eight digits are taken apart; other text comes back unchanged, so the caller still has
    // to escape it.
    if (date.size() != 8 || date.find_first_not_of("0123456789") != std::string::npos) return date;
    return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
}

std::string StatusHistory::sizeText(long long sizeKB) {
    // Exactly 1024 stays "1024 KB"; above that the MB are rounded down, so 2047 gives "1 MB".
    return sizeKB <= 1024 ? std::to_string(sizeKB) + " KB" : std::to_string(sizeKB / 1024) + " MB";
}

std::string StatusHistory::row(const Job& job, bool showUsers, bool askForProjectInfo) {
    using C = StatusCells;
    const Details& d = job.details;
    std::string date = HtmlText::escape(isoDate(job.date));
    // These are cells only; the page adds the row's own tags. The result cell is written out here
    // because it needs a class instead of the usual colour, and marked() does its escaping.
    std::string text =
        C::labelled("No", std::to_string(job.number)) +
        C::labelled("Date", "<time datetime=\"" + date + "\">" + date + "</time>") +
        C::labelled("Time", HtmlText::escape(job.time)) +
        C::labelled("User", showUsers ? HtmlText::escape(job.user) : std::string("<i18n>anonymous</i18n>"),
                    "align=\"center\"") +
        C::labelled("Writer", d.writer > 0 ? std::to_string(d.writer) : "&ndash;") +
        C::labelled("Medium", unknownOr(d.medium)) + C::labelled("Volume ID", unknownOr(d.volumeID)) +
        C::labelled("Size", sizeText(job.sizeKB), "align=\"right\" nowrap=\"nowrap\"") +
        C::labelled("Duration", d.seconds >= 0 ? StatusFacts::clock(d.seconds) : "&ndash;") +
        (job.ok ? "<td class=\"result ok\" data-label=\"<i18n>Result</i18n>\">"
                : "<td class=\"result failed\" data-label=\"<i18n>Result</i18n>\"><strong><i18n>failed</i18n>:</strong> ") +
        Translation::marked(job.result) + C::kCellEnd;
    static const char* const kProjectLabels[] = {"Initiator", "Addressee", "Project", "Contents"};
    if (askForProjectInfo)
        for (int i = 0; i < 4; ++i) text += C::labelled(kProjectLabels[i], HtmlText::escape(job.projectInfo[i]));
    return text;
}

void StatusHistory::add(const std::string& date, const std::string& time, const std::string& user, long long sizeKB,
                        const std::string& result, const std::string projectInfo[4], bool showUsers,
                        bool askForProjectInfo, const Details& details) {
    Job job;
    job.date = date;
    job.time = time;
    job.user = user;
    // A negative size would lower the running totals.
    job.sizeKB = sizeKB < 0 ? 0 : sizeKB;
    job.result = result;
    job.details = details;
    for (int i = 0; i < 4; ++i) job.projectInfo[i] = projectInfo[i];
    // The job is put together before the lock is taken, so other threads wait only while it is
    // counted, rendered and stored.
    MutexLock guard(lock_);
    addLocked(std::move(job), showUsers, askForProjectInfo);
}

void StatusHistory::addLocked(Job job, bool showUsers, bool askForProjectInfo) {
    // The letters "OK" anywhere in the result, in capitals, make the job a success; an empty
    // result counts as failed.
    job.ok = job.result.find("OK") != std::string::npos;
    if (job.ok) {
        ++totals_.okSinceStart;
        totals_.mbSinceStart += job.sizeKB / 1024;
        totals_.okKBSinceStart += job.sizeKB;
    } else {
        ++totals_.failedSinceStart;
    }
    totals_.kbSinceStart += job.sizeKB;
    // Numbers go on from the log's jobs to the live ones, as this count is not reset after the log
    // is read.
    job.number = ++totals_.jobs;
    // Must follow the lines that set ok and number, since the row shows both.
    job.row = row(job, showUsers, askForProjectInfo);
    if (count_ < kRows) {
        ring_[(oldest_ + count_) % kRows] = std::move(job);
        ++count_;
    } else {
        // The ring is full: the new job takes the place of the oldest, and the next one becomes
        // the oldest. The i-th job by age is thus always at (oldest_ + i) % kRows.
        ring_[oldest_] = std::move(job);
        oldest_ = (oldest_ + 1) % kRows;
    }
}

void StatusHistory::readSessionsLog(const std::string& text, bool showUsers, bool askForProjectInfo) {
    std::istringstream lines(text);
    MutexLock guard(lock_);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 4095) line.resize(4095);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        long long bytes = 0;
        // A line with fewer than six words or without a byte count as the sixth is skipped and not
        // counted.
        if (w.size() < 6 || !bytesOf(w[5], bytes)) continue;
        // Short lines are filled up with empty words, so that the reads up to w[11] below stay in
        // range.
        w.resize(12);
        Job job;
        job.date = w[0];
        job.time = w[1];
        job.user = w[2];
        job.sizeKB = bytes / 1024;
        // Words are split at blanks, so a text of several words has underscores in the log, which
        // become blanks again here.
        job.result = blanks(w[7]);
        job.details.seconds = secondsOf(w[4]);
        for (int i = 0; i < 4; ++i) job.projectInfo[i] = blanks(w[8 + i]);
        addLocked(std::move(job), showUsers, askForProjectInfo);
    }
    // addLocked() counted the log's jobs as if they had just finished. Their sums move to the
    // log's side before the counts since the start go back to 0; failed jobs are not carried over.
    totals_.okFromLog += totals_.okSinceStart;
    totals_.mbFromLog += totals_.mbSinceStart;
    totals_.okKBFromLog += totals_.okKBSinceStart;
    totals_.okSinceStart = totals_.failedSinceStart = 0;
    totals_.mbSinceStart = totals_.kbSinceStart = totals_.okKBSinceStart = 0;
}

std::vector<StatusHistory::Job> StatusHistory::newest(int max) const {
    MutexLock guard(lock_);
    std::vector<Job> jobs;
    // Goes from the youngest job back to the oldest; a max of 0 or less gives an empty list.
    for (int i = count_ - 1; i >= 0 && static_cast<int>(jobs.size()) < max; --i)
        jobs.push_back(ring_[(oldest_ + i) % kRows]);
    return jobs;
}

StatusHistory::Totals StatusHistory::totals() const {
    MutexLock guard(lock_);
    return totals_;
}

int StatusHistory::held() const {
    MutexLock guard(lock_);
    return count_;
}
