// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/StatusHistory.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "core/HtmlText.h"
#include "core/MutexLock.h"
#include "web/pages/Translation.h"
#include "web/status/StatusCells.h"

namespace {

std::string blanks(std::string text) {
    for (char& c : text)
        if (c == '_') c = ' ';
    return text;
}

// The byte count of the sixth word, false when it is no number.
bool bytesOf(const std::string& word, long long& bytes) {
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    bytes = std::strtoll(word.c_str(), nullptr, 10);
    return errno == 0;
}

}  // namespace

std::string StatusHistory::sizeText(long long sizeKB) {
    return sizeKB <= 1024 ? std::to_string(sizeKB) + " KB" : std::to_string(sizeKB / 1024) + " MB";
}

std::string StatusHistory::row(const Job& job, bool showUsers, bool askForProjectInfo) {
    using C = StatusCells;
    std::string text = C::cell(std::to_string(job.number)) + C::cell(HtmlText::escape(job.date)) +
                       C::cell(HtmlText::escape(job.time)) + "<td align=\"center\" bgcolor=" + C::kCellColour + ">" +
                       (showUsers ? HtmlText::escape(job.user) : std::string("<i18n>anonymous</i18n>")) + C::kCellEnd +
                       "<td align=\"right\" bgcolor=" + C::kCellColour + " nowrap=\"nowrap\">" + sizeText(job.sizeKB) +
                       C::kCellEnd + C::cell(Translation::marked(job.result));
    if (askForProjectInfo)
        for (const std::string& info : job.projectInfo) text += C::cell(HtmlText::escape(info));
    return text;
}

void StatusHistory::add(const std::string& date, const std::string& time, const std::string& user, long long sizeKB,
                        const std::string& result, const std::string projectInfo[4], bool showUsers,
                        bool askForProjectInfo) {
    Job job;
    job.date = date;
    job.time = time;
    job.user = user;
    job.sizeKB = sizeKB < 0 ? 0 : sizeKB;
    job.result = result;
    for (int i = 0; i < 4; ++i) job.projectInfo[i] = projectInfo[i];
    MutexLock guard(lock_);
    addLocked(std::move(job), showUsers, askForProjectInfo);
}

void StatusHistory::addLocked(Job job, bool showUsers, bool askForProjectInfo) {
    job.ok = job.result.find("OK") != std::string::npos;
    if (job.ok) {
        ++totals_.okSinceStart;
        totals_.mbSinceStart += job.sizeKB / 1024;
    } else {
        ++totals_.failedSinceStart;
    }
    totals_.kbSinceStart += job.sizeKB;
    job.number = ++totals_.jobs;
    job.row = row(job, showUsers, askForProjectInfo);
    if (count_ < kRows) {
        ring_[(oldest_ + count_) % kRows] = std::move(job);
        ++count_;
    } else {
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
        if (w.size() < 6 || !bytesOf(w[5], bytes)) continue;
        w.resize(12);
        Job job;
        job.date = w[0];
        job.time = w[1];
        job.user = w[2];
        job.sizeKB = bytes / 1024;
        job.result = blanks(w[7]);
        for (int i = 0; i < 4; ++i) job.projectInfo[i] = blanks(w[8 + i]);
        addLocked(std::move(job), showUsers, askForProjectInfo);
    }
    totals_.okFromLog += totals_.okSinceStart;
    totals_.mbFromLog += totals_.mbSinceStart;
    totals_.okSinceStart = totals_.failedSinceStart = 0;
    totals_.mbSinceStart = totals_.kbSinceStart = 0;
}

std::vector<StatusHistory::Job> StatusHistory::newest(int max) const {
    MutexLock guard(lock_);
    std::vector<Job> jobs;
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
