// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/StatusJson.h"

#include "engine/writers/WriterEntry.h"
#include "web/status/JsonText.h"
#include "web/status/StatusFacts.h"

namespace {

// Builds the whole JSON answer as one string, without a document tree: small helpers turn a
// writer, a waiting job or a finished job into an object, and StatusJson::text joins these into
// arrays and adds the server's own figures. Texts pass through JsonText for quoting, while
// numbers, booleans and null go in bare. Figures that use a negative value for unknown go through
// number, which gives null for -1 but keeps 0 as 0. User names appear only when showUsers is on,
// and otherwise their fields stay present as null.
std::string number(long long n) {
    return n < 0 ? "null" : std::to_string(n);
}

// Only the name is quoted here. The value goes in as it is, so the caller must pass finished JSON:
// a quoted text, a number, true, false, null or a whole object or array.
std::string field(const char* name, const std::string& value) {
    return JsonText::quoted(name) + ":" + value;
}

std::string quote(const std::string& value) {
    return JsonText::quoted(value);
}

std::string writer(const StatusFacts::Writer& w, bool showUsers) {
    // A writer that nobody holds has an empty user, and its owner is then null even when users may
    // be shown, rather than a bare "@".
    bool owned = showUsers && !w.user.empty();
    // Only secondsToGo turns a negative value into null; percent, secondsLeft and the other counts
    // are written with the sign they have.
    return "{" + field("number", std::to_string(w.number)) + "," + field("description", quote(w.description)) + "," +
           field("media", quote(w.mediaTypes)) + "," + field("state", quote(WriterEntry::stateName(w.state))) + "," +
           field("stateCode", std::to_string(w.state)) + "," + field("percent", std::to_string(w.percent)) + "," +
           field("secondsLeft", std::to_string(w.secondsLeft)) + "," +
           field("owner", owned ? quote(w.user + "@" + w.host) : "null") + "," +
           field("queueLength", std::to_string(w.queueLength)) + "," +
           field("totalKB", std::to_string(w.totalKB)) + "," + field("writtenKB", std::to_string(w.writtenKB)) + "," +
           field("speedKBs", std::to_string(w.speedKBs)) + "," + field("secondsToGo", number(w.secondsToGo)) + "}";
}

std::string waiting(const StatusFacts::Waiting& w, bool showUsers) {
    return "{" + field("position", std::to_string(w.position)) + "," +
           field("owner", showUsers ? quote(w.user + "@" + w.host) : "null") + "," + field("medium", quote(w.medium)) +
           "," + field("writers", std::to_string(w.writers)) + "}";
}

// For texts where empty means unknown, so a reader can tell a missing medium or volume ID by null
// and need not test for "".
std::string textOrNull(const std::string& text) {
    return text.empty() ? "null" : quote(text);
}

// One history entry, left open at the end so that the project texts can still be added before the
// closing brace. Writer 0 means unknown and becomes null, while seconds uses -1 for that, so a job
// of 0 seconds keeps its 0.
std::string job(const StatusHistory::Job& j, const StatusFacts& f) {
    std::string out = "{" + field("number", std::to_string(j.number)) + "," + field("date", quote(j.date)) + "," +
                      field("time", quote(j.time)) + "," + field("user", f.showUsers ? quote(j.user) : "null") + "," +
                      field("sizeKB", std::to_string(j.sizeKB)) + "," + field("result", quote(j.result)) + "," +
                      field("ok", j.ok ? "true" : "false") + "," +
                      field("isoDate", quote(StatusHistory::isoDate(j.date))) + "," +
                      field("writer", j.details.writer > 0 ? std::to_string(j.details.writer) : "null") + "," +
                      field("medium", textOrNull(j.details.medium)) + "," +
                      field("volumeID", textOrNull(j.details.volumeID)) + "," +
                      field("seconds", number(j.details.seconds));
    // With the project texts switched off the projectInfo member is left out altogether, unlike
    // the user, which stays as null.
    if (f.askForProjectInfo) {
        // The order must match the indexes of Job::projectInfo, since name and text are paired by
        // position: index 2 is written as project.
        static const char* const kNames[] = {"initiator", "addressee", "project", "contents"};
        out += ",\"projectInfo\":{";
        for (int i = 0; i < 4; ++i) out += (i > 0 ? "," : "") + field(kNames[i], quote(j.projectInfo[i]));
        out += "}";
    }
    return out + "}";
}

}  // namespace

std::string StatusJson::text(const StatusFacts& f) {
    std::string writers, queue, history;
    // The list so far being empty marks the first entry, which gets no comma before it. This works
    // because an entry is never an empty string; it has at least its braces.
    for (const StatusFacts::Waiting& w : f.waiting) queue += (queue.empty() ? "" : ",\n    ") + waiting(w, f.showUsers);
    for (const StatusFacts::Writer& w : f.writers)
        writers += (writers.empty() ? "" : ",\n    ") + writer(w, f.showUsers);
    for (const StatusHistory::Job& j : f.history) history += (history.empty() ? "" : ",\n    ") + job(j, f);
    const StatusHistory::Totals& t = f.totals;
    // An empty list leaves only white space between its brackets, which is still a valid empty
    // array. The "All" totals add the log's share to that since start: 40 jobs from the log and 2
    // since give okAll 42. MB and KB are summed from counters of their own, not converted from
    // each other.
    return "{\n  " + field("product", quote("Spindrake")) + ",\n  " + field("version", quote(SPINDRAKE_VERSION)) +
           ",\n  " + field("writers", "[\n    " + writers + "\n  ]") + ",\n  " +
           field("waiting", "[\n    " + queue + "\n  ]") + ",\n  " +
           field("uploadsPaused", f.uploadsPaused ? "true" : "false") + ",\n  " +
           field("connections", "{" + field("open", std::to_string(f.connections)) + "," +
                                    field("max", std::to_string(f.maxConnections)) + "}") +
           ",\n  " +
           field("sessions", "{" + field("open", number(f.projects)) + "," +
                                 field("max", std::to_string(f.maxSessions)) + "," +
                                 field("stored", number(f.sessionsTotal)) + "}") +
           ",\n  " +
           field("spool", "{" + field("usedMB", number(f.spoolUsedMB)) + "," + field("maxMB", number(f.spoolMaxMB)) +
                              "," + field("perSessionMB", std::to_string(f.maxMBytesPerSession)) + "}") +
           ",\n  " +
           field("totals", "{" + field("jobs", std::to_string(t.jobs)) + "," +
                               field("okSinceStart", std::to_string(t.okSinceStart)) + "," +
                               field("failedSinceStart", std::to_string(t.failedSinceStart)) + "," +
                               field("okAll", std::to_string(t.okFromLog + t.okSinceStart)) + "," +
                               field("writtenMBSinceStart", std::to_string(t.mbSinceStart)) + "," +
                               field("writtenMBAll", std::to_string(t.mbFromLog + t.mbSinceStart)) + "," +
                               field("writtenKBSinceStart", std::to_string(t.okKBSinceStart)) + "," +
                               field("writtenKBAll", std::to_string(t.okKBFromLog + t.okKBSinceStart)) + "}") +
           ",\n  " + field("history", "[\n    " + history + "\n  ]") + "\n}\n";
}
