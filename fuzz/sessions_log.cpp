// SPDX-License-Identifier: GPL-2.0-or-later
// The sessions log read into the status history at start, then shown:
// the ring never holds more than its rows, the totals never go below 0.
#include <cstdlib>

#include "FuzzText.h"
#include "web/status/StatusHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StatusHistory history;
    history.readSessionsLog(FuzzText::of(data, size), (size & 1) != 0, (size & 2) != 0);
    if (history.held() > StatusHistory::kRows) std::abort();
    StatusHistory::Totals totals = history.totals();
    if (totals.okFromLog < 0 || totals.jobs < 0) std::abort();
    for (const StatusHistory::Job& job : history.newest(StatusHistory::kRows)) {
        if (job.row.find("<script") != std::string::npos) std::abort();
        StatusHistory::sizeText(job.sizeKB);
    }
    return 0;
}
