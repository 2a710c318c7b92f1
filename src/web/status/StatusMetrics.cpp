// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/status/StatusMetrics.h"

#include "engine/writers/WriterEntry.h"
#include "web/status/StatusFacts.h"

namespace {

// Writes the metrics page from the top down into one growing string. Exposition is the writer:
// family puts out the HELP and TYPE lines of a metric and sample adds a value under them, so a
// family call has to come before its samples, and they must follow without another family between.
// StatusMetrics::text begins with the metrics of the writers and goes on to jobs, spool,
// connections and sessions. Figures that may be unknown are left out with their heading, as a
// sample has no null.
class Exposition {
public:
    void family(const char* name, const char* type, const char* help) {
        text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    }
    // The labels come ready made, as name="value" pairs joined by commas, with their values
    // already escaped. An empty string means no labels, and the braces are then dropped too.
    void sample(const char* name, const std::string& labels, long long value) {
        text_ += name;
        if (!labels.empty()) text_ += "{" + labels + "}";
        text_ += " " + std::to_string(value) + "\n";
    }
    std::string& text() { return text_; }

private:
    std::string text_;
};

// The label that all metrics of a writer share, so that a query can match a state or queue length
// to the description in spindrake_writer_info.
std::string writerLabel(const StatusFacts::Writer& w) {
    return "writer=\"" + std::to_string(w.number) + "\"";
}

void writers(Exposition& out, const StatusFacts& f) {
    out.family("spindrake_writer_info", "gauge", "A writer of the server (always 1).");
    // The writers are walked again for each metric instead of once for all, because the samples of
    // one family have to stand together.
    for (const StatusFacts::Writer& w : f.writers)
        out.sample("spindrake_writer_info",
                   writerLabel(w) + ",description=\"" + StatusMetrics::labelValue(w.description) + "\",media=\"" +
                       StatusMetrics::labelValue(w.mediaTypes) + "\"",
                   1);
    out.family("spindrake_writer_state", "gauge", "1 for the state the writer is in, 0 for the others.");
    for (const StatusFacts::Writer& w : f.writers)
        for (int s = WriterEntry::FREE; s <= WriterEntry::READING; ++s)
            out.sample("spindrake_writer_state", writerLabel(w) + ",state=\"" + WriterEntry::stateName(s) + "\"",
                       w.state == s ? 1 : 0);
    out.family("spindrake_writer_progress_percent", "gauge", "Progress of the writer's current step.");
    for (const StatusFacts::Writer& w : f.writers)
        out.sample("spindrake_writer_progress_percent", writerLabel(w), w.percent);
    out.family("spindrake_writer_queue_length", "gauge", "Jobs waiting for the writer.");
    for (const StatusFacts::Writer& w : f.writers)
        out.sample("spindrake_writer_queue_length", writerLabel(w), w.queueLength);
}

}  // namespace

// Goes through the text once, so a backslash it adds is not escaped again: a"b becomes a\"b, and a
// single backslash becomes two.
std::string StatusMetrics::labelValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += std::string("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string StatusMetrics::text(const StatusFacts& f) {
    Exposition out;
    writers(out, f);
    out.family("spindrake_jobs_total", "counter", "Jobs finished since the server started, by result.");
    out.sample("spindrake_jobs_total", "result=\"ok\"", f.totals.okSinceStart);
    out.sample("spindrake_jobs_total", "result=\"failed\"", f.totals.failedSinceStart);
    out.family("spindrake_written_bytes_total", "counter", "Bytes of the jobs finished since the server started.");
    // The counter is kept in KiB and given out in bytes: 3 KiB become 3072.
    out.sample("spindrake_written_bytes_total", "", f.totals.kbSinceStart * 1024);
    // A negative figure is unknown and leaves out the family, while 0 is a real value and is
    // written. MiB become bytes: 5 give 5242880.
    if (f.spoolUsedMB >= 0) {
        out.family("spindrake_spool_used_bytes", "gauge", "Space the spool directory's sessions take.");
        out.sample("spindrake_spool_used_bytes", "", f.spoolUsedMB * 1048576);
    }
    if (f.spoolMaxMB >= 0) {
        out.family("spindrake_spool_max_bytes", "gauge", "Space the spool directory may take.");
        out.sample("spindrake_spool_max_bytes", "", f.spoolMaxMB * 1048576);
    }
    out.family("spindrake_connections", "gauge", "Open command connections.");
    out.sample("spindrake_connections", "", f.connections);
    out.family("spindrake_connections_max", "gauge", "The most command connections at a time.");
    out.sample("spindrake_connections_max", "", f.maxConnections);
    if (f.projects >= 0) {
        out.family("spindrake_sessions", "gauge", "Open spool sessions.");
        out.sample("spindrake_sessions", "", f.projects);
    }
    out.family("spindrake_sessions_max", "gauge", "The most spool sessions open at a time.");
    out.sample("spindrake_sessions_max", "", f.maxSessions);
    // text() refers to the string inside out; returning by value copies it before out is
    // destroyed.
    return out.text();
}
