// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/StatusFacts.h"

#include <algorithm>
#include <cstdio>

#include "config/Config.h"
#include "core/Exception.h"
#include "core/MutexLock.h"
#include "engine/writers/WriterQueues.h"
#include "engine/writers/WriterTable.h"
#include "protocol/SessionRegistry.h"
#include "spool/Store.h"

namespace {

// The figures of a write under way from its percentage and start time.
void progressOf(const WriterEntry& entry, time_t now, StatusFacts::Writer& w) {
    // This relies on the order of the states: those below WRITING keep the defaults, that is no
    // total, no speed and -1 seconds to go.
    if (w.state < WriterEntry::WRITING) return;
    long long total = entry.totalKB.load();
    int percent = std::max(0, std::min(100, w.percent));
    // A total beyond the largest medium is treated as unknown, which also keeps the product in the
    // next step small.
    if (total < 0 || total > MediumInfo::kMostBytes / 1024) total = 0;
    w.totalKB = total;
    w.writtenKB = total * percent / 100;
    time_t started = entry.writeStarted.load();
    // Stays 0 when no start is recorded or the clock was set back, and the tests below then avoid
    // a division by zero.
    long long elapsed = started > 0 && now > started ? static_cast<long long>(now - started) : 0;
    if (elapsed > 0) w.speedKBs = w.writtenKB / elapsed;
    // Assumes that the rest goes as fast as the part done: 120 seconds for 25 percent give 120 *
    // 75 / 25 = 360 seconds to go.
    if (elapsed > 0 && percent > 0) w.secondsToGo = static_cast<long>(elapsed * (100 - percent) / percent);
}

void gatherWriters(Config& c, time_t now, std::vector<StatusFacts::Writer>& writers) {
    MutexLock guard(c.lock());
    // Limited by both sizes, so that i is valid for the configuration and for the writer table.
    int count = std::min(c.deviceCount(), WriterTable::kSize);
    for (int i = 0; i < count; ++i) {
        const DeviceRecord& device = c.device(i);
        const WriterEntry& entry = WriterTable::entry(i);
        StatusFacts::Writer w;
        std::string numberItem = device.itemPrefix.str() + ".no";
        // A device without a number of its own gets its place in the list, counted from 1.
        w.number = c.hasItem(numberItem.c_str()) ? c.getActiveInt(numberItem.c_str()) : i + 1;
        w.description = device.description.str();
        w.mediaTypes = device.mediaTypes.str();
        // The state is read once and the copy is used from here on, since the entry may change
        // during the loop.
        w.state = entry.state.load();
        w.percent = entry.percent.load();
        time_t deadline = entry.deadline.load();
        w.secondsLeft = deadline > now ? static_cast<long>(deadline - now) : 0;
        progressOf(entry, now, w);
        if (w.state != WriterEntry::FREE) {
            WriterHolder holder = WriterTable::holder(i);
            w.user = holder.user;
            w.host = holder.host;
        }
        writers.push_back(w);
    }
}

// Outside the configuration lock: the queues take their own.
void gatherQueues(std::vector<StatusFacts::Writer>& writers) {
    std::shared_ptr<WriterQueues> queues = WriterQueues::instance();
    if (!queues) return;
    // The index in writers is also the device's index, so the list must not be sorted or filtered
    // before this call.
    for (size_t i = 0; i < writers.size(); ++i) writers[i].queueLength = queues->queueLength(static_cast<int>(i));
}

void gatherWaiting(std::vector<StatusFacts::Waiting>& waiting) {
    std::shared_ptr<WriterQueues> queues = WriterQueues::instance();
    if (!queues) return;
    for (const WriterQueues::Waiter& q : queues->waiters()) {
        StatusFacts::Waiting w;
        w.user = q.user;
        w.host = q.host;
        w.medium = q.medium;
        // The rank counts from 0, the shown position from 1.
        w.position = q.rank + 1;
        w.writers = q.writers;
        waiting.push_back(w);
    }
}

}  // namespace

StatusFacts StatusFacts::gather(Config& config, const StatusHistory& history, time_t now) {
    StatusFacts f;
    gatherWriters(config, now, f.writers);
    // Needs the list that gatherWriters() has just filled, and runs after that function has
    // released the configuration lock.
    gatherQueues(f.writers);
    gatherWaiting(f.waiting);
    f.uploadsPaused = WriterTable::isWriting();
    f.connections = SessionRegistry::instance().openCount();
    f.maxConnections = config.getActiveInt("maxOpenConnections");
    f.maxSessions = config.getActiveInt("maxOpenSessions");
    f.maxMBytesPerSession = config.getActiveInt("maxMBytesPerSession");
    f.showUsers = config.getActiveBoolean("showUsers");
    f.askForProjectInfo = config.getActiveBoolean("askForProjectInfo");
    // Without a store the four spool figures keep their -1, which the tables show as "?".
    if (Store* store = Store::existing()) {
        Store::Figures figures = store->figures();
        f.spoolMaxMB = store->maxSizeKB() / 1024;
        f.projects = figures.active;
        f.sessionsTotal = figures.sessionsTotal;
        f.spoolUsedMB = figures.sizeKB / 1024;
    }
    f.totals = history.totals();
    int length = config.getActiveInt("historyLength");
    f.history = history.newest(length < 0 ? 0 : length);
    return f;
}

std::string StatusFacts::clock(long seconds) {
    if (seconds < 0) seconds = 0;
    char text[32];
    // 3725 seconds give 01:02:05. The hours are not cut at a day or at two digits: 360000 seconds
    // give 100:00:00.
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}
